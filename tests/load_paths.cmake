loader_test(tst_load_paths
            SOURCES tst_load_paths.cpp load_path_scenario.cpp load_path_scenario.h
                    shaped_school.cpp shaped_school.h
            DISPLAY offscreen)
