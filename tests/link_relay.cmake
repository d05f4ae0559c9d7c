# The TCP relay of benchmarks and fault tests: forwarding, stalling, cutting and counting.
loader_test(tst_link_relay SOURCES tst_link_relay.cpp DISPLAY none)
target_link_libraries(tst_link_relay PRIVATE link_relay Qt6::Network)
