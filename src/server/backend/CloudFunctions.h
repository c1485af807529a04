#pragma once

#include <string>
#include <vector>

#include "server/backend/OperationContext.h"
#include "services/backend/wire/BackendRecords.h"
#include "services/backend/wire/CloudFunctionRecords.h"

namespace quillet::backendd {

/// The server's cloud functions, written in C++. Each gets its argument record read with the
/// record's field description, grants value only here, inside the operation's transaction, and
/// writes log lines the caller gets back.
class CloudFunctions {
public:
    /// The revision every request runs, whatever revision it names.
    static constexpr int kRevision = 1;

    /// Runs ExecuteCloudScript.
    static OperationReply Execute(OperationContext& c, const backend::CloudScriptRequest& r);

    template <typename Answer>
    struct Outcome {
        Answer answer{};
        std::string refusal;  ///< a data.Error name; empty on success
        std::string message;
        std::vector<std::string> logs;
    };

    static Outcome<backend::GameStartAnswer> GameStart(OperationContext& c,
                                                       const backend::GameStartArguments& args);
    static Outcome<backend::GameCompleteAnswer> GameComplete(
        OperationContext& c, const backend::GameCompleteArguments& args);
    static Outcome<backend::BoxOpenAnswer> BoxOpenNormal(OperationContext& c,
                                                         const backend::BoxOpenArguments& args);
    static Outcome<backend::DoubleRewardAnswer> ReceiveDoubleReward(
        OperationContext& c, const backend::DoubleRewardArguments& args);
    static Outcome<backend::WeeklyRewardAnswer> ReceiveWeeklyReward(
        OperationContext& c, const backend::WeeklyRewardArguments& args);
};

}  // namespace quillet::backendd
