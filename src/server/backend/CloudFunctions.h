#pragma once

#include <string>
#include <vector>

#include "server/backend/OperationContext.h"

namespace quillet::backendd {

/// The server's cloud functions, written in C++. Each grants value only here, inside the
/// operation's transaction, and writes log lines the caller gets back.
class CloudFunctions {
public:
    /// The revision every request runs, whatever revision it names.
    static constexpr int kRevision = 1;

    /// Runs ExecuteCloudScript: FunctionName, FunctionParameter, GeneratePlayStreamEvent,
    /// RevisionSelection, SpecificRevision.
    static OperationReply Execute(OperationContext& c);

    struct Outcome {
        nlohmann::json result = nlohmann::json::object();
        std::string refusal;  ///< a data.Error name; empty on success
        std::string message;
        std::vector<std::string> logs;
    };

    static Outcome GameStart(OperationContext& c, const nlohmann::json& args);
    static Outcome GameComplete(OperationContext& c, const nlohmann::json& args);
    static Outcome BoxOpenNormal(OperationContext& c, const nlohmann::json& args);
    static Outcome ReceiveDoubleReward(OperationContext& c, const nlohmann::json& args);
    static Outcome ReceiveWeeklyReward(OperationContext& c, const nlohmann::json& args);
};

}  // namespace quillet::backendd
