// The outbox of the team history: versions saved while the server could not be reached, kept
// in $XDG_STATE_HOME/qb3fdz/outbox.sqlite (each one committed before the command goes on) until
// a program that reaches the server sends them, in the order of the saves.
#pragma once

#include <string>
#include <vector>

#include <qb3fdz/history.h>

namespace qb3fdz::history {

// One save waiting to be sent. The token names it on the server, so that one sent twice (the
// answer lost on the way) is recorded once.
struct Outgoing {
    long long id = 0;           // its place in the outbox
    std::string server;         // the server it goes to (its Display form)
    std::string station, recorder;
    std::string token;
    Version version;            // number and hash are the server's to give
    bool priorExisted = false;  // the content before the save, for a recorder without a history
    std::vector<BYTE> prior;
};

namespace outbox {

std::string Path();
// Adds a save at the end; false with the reason.
bool Add(const Outgoing& o, std::string& error);
// The saves waiting for server, oldest first (none when there is no outbox).
bool Waiting(const std::string& server, std::vector<Outgoing>& out, std::string& error);
// Takes a save that the server has out of the outbox.
bool Remove(long long id, std::string& error);

}  // namespace outbox
}  // namespace qb3fdz::history
