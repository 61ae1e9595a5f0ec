#pragma once
// The simulated ad network's credit account: a balance per currency and the offerwall tasks
// completed, in an SQLite file of its own. Every change is one transaction with a ledger
// line, so a crash never leaves the balance and the ledger apart.

#include <memory>
#include <string>

#include "platform/core/result.h"

struct sqlite3;

namespace platform::ads {

class CreditStore {
public:
    // Opens (creating when missing, with its folder) the account file.
    static Result<std::unique_ptr<CreditStore>> open(const std::string& path, const std::string& currency);
    ~CreditStore();
    CreditStore(const CreditStore&) = delete;
    CreditStore& operator=(const CreditStore&) = delete;

    Result<int> balance();
    // New balance; an error for a negative amount, more than the balance, or a full account.
    Result<int> spend(int amount, const std::string& reason);
    Result<int> award(int amount, const std::string& reason);

    // How often a task has been completed.
    Result<int> task_completions(const std::string& task_id);
    // Counts a completion and awards its reward in the same transaction.
    Result<int> complete_task(const std::string& task_id, int reward);

private:
    CreditStore(sqlite3* db, std::string currency) : db_(db), currency_(std::move(currency)) {}
    Result<int> change(long long delta, const std::string& reason, const std::string* task_id);
    sqlite3* db_;
    std::string currency_;
};

}  // namespace platform::ads
