#pragma once

#include <QtGlobal>
#include <optional>

namespace relay {
class LinkRelay;
} // namespace relay

// Waits until a program that talks through the relay has opened its link and then sent
// nothing for quietMs: a load reading its terminal, its database steps before it done and its
// rows not yet begun. The round trips counted up to then, or none when the link stayed busy or
// unopened for timeoutMs.
std::optional<qint64> WaitForQuietLink(const relay::LinkRelay& link, int quietMs,
                                       int timeoutMs = 30000);
