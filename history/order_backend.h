// Where a Store's orders live: the history database beside the settings files, or the team
// history on a PostgreSQL server. Both keep the same chain of events (history/order_chain.h).
#pragma once

#include <qb3fdz/history.h>
#include <qb3fdz/order.h>

#include <memory>
#include <string>
#include <vector>

namespace qb3fdz::order {

struct Store::Impl {
    virtual ~Impl() = default;
    virtual bool Server() const = 0;
    virtual const std::string& Database() const = 0;
    virtual std::string User() = 0;
    virtual bool Draft(const Order& order, const std::string& comment, std::string& error) = 0;
    virtual bool Advance(const std::string& number, Action action, const std::string& comment, std::string& error,
                         long long version, const std::string& versionHash) = 0;
    virtual bool Get(const std::string& number, Order& out, std::string& error) = 0;
    virtual bool List(std::vector<Order>& out, std::string& error, bool withRecords) = 0;
    virtual bool LastExecuted(const RecorderKey& recorder, Order& out, bool& found, std::string& error) = 0;
    virtual bool LastExecutedOrders(std::vector<Order>& out, std::string& error) = 0;
    virtual bool Verify(ChainVerdict& out, std::string& error) = 0;
};

// The orders of the team history that conninfo names.
std::unique_ptr<Store::Impl> ServerOrders(const std::string& conninfo);

// The check of a store's chain, one event at a time in the order of the ids. digest is that of
// the event's order (null: the order is missing); tooLarge, its record is larger than a settings
// file can be. False once an event is missing or does not match; the verdict then says which.
class EventChainCheck {
public:
    bool Next(const Event& e, const std::string& number, const std::string* digest, bool tooLarge, ChainVerdict& out);

private:
    std::string m_previous;
    long long m_expected = 1;
};

}  // namespace qb3fdz::order
