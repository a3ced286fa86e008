#pragma once

#include <QString>

namespace trivalo::calls::testing {

// Drops every UDP datagram to and from one port of the private network (the relay's listening
// port), as a path to the relay that goes dead would, until restored or destroyed. Packets vanish
// without an error to the sender, so the engine finds out only by its own checks. It uses the
// kernel's packet filter (nft) inside the namespace the calling thread is in: nothing outside it
// is touched. Needs the right to change that namespace's filter (root).
class RelayPathCut {
public:
    explicit RelayPathCut(int relayPort);
    ~RelayPathCut();
    RelayPathCut(const RelayPathCut&) = delete;
    RelayPathCut& operator=(const RelayPathCut&) = delete;

    // Empty when the path is now cut (or restored), otherwise what nft said.
    QString cut();
    QString restore();
    bool isCut() const { return _cut; }

private:
    int _port;
    bool _cut = false;
};

}  // namespace trivalo::calls::testing
