/*
 * Translates between JSON and the backend's records, and between reply envelopes and Reply. Most
 * record functions delegate to the shared field descriptions, adding a check only where those are
 * not enough. On the client, ReadReply first splits a reply into data or error, and the FromJson
 * overload for the expected result then reads the data. An empty DecodeError means success
 * throughout.
 */
#include "services/backend/wire/BackendCodec.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace quillet::backend {

using nlohmann::json;

// ---- shared records ----

json ToJson(const ItemInstance& item) {
    return WriteFields(item);
}
// Passes a label for the record, since items sit inside other results; the results further down
// pass none.
DecodeError FromJson(const json& j, ItemInstance& out) {
    return ReadResultFields(j, out, "item");
}
json ToJson(const CatalogItem& item) {
    return WriteFields(item);
}
DecodeError FromJson(const json& j, CatalogItem& out) {
    return ReadResultFields(j, out, "catalog item");
}
json ToJson(const CurrencyRecharge& recharge) {
    return WriteFields(recharge);
}

// ---- results ----

DecodeError FromJson(const json& data, LoginResult& out) {
    // Field errors come first. A missing field is not an error to the field reader, so the ticket
    // needs its own test: without one, every later call would count as signed out.
    if (auto error = ReadResultFields(data, out)) return error;
    if (out.sessionTicket.empty()) return "data.SessionTicket is missing";
    return std::nullopt;
}

// There is nothing to read, but the data must still be an object; extra fields are ignored.
DecodeError FromJson(const json& data, EmptyResult&) {
    if (!data.is_object()) return "data must be an object";
    return std::nullopt;
}

DecodeError FromJson(const json& data, DisplayNameResult& out) {
    return ReadResultFields(data, out);
}

DecodeError FromJson(const json& data, TitleDataResult& out) {
    return ReadResultFields(data, out);
}

DecodeError FromJson(const json& data, UserDataResult& out) {
    return ReadResultFields(data, out);
}

DecodeError FromJson(const json& data, CatalogResult& out) {
    return ReadResultFields(data, out);
}

DecodeError FromJson(const json& data, InventoryResult& out) {
    return ReadResultFields(data, out);
}

DecodeError FromJson(const json& data, PurchaseResult& out) {
    return ReadResultFields(data, out);
}

DecodeError FromJson(const json& data, RedeemCouponResult& out) {
    return ReadResultFields(data, out);
}

DecodeError FromJson(const json& data, LeaderboardResult& out) {
    return ReadResultFields(data, out);
}

DecodeError FromJson(const json& data, CloudScriptResult& out) {
    return ReadResultFields(data, out);
}

DecodeError FromJson(const json& data, ContentUrlResult& out) {
    return ReadResultFields(data, out);
}

// ---- envelopes ----

json SuccessEnvelope(json data) {
    // The JSON library turns a braced list of string-first pairs into an object, here with the
    // data moved in under its key.
    return {{"code", 200}, {"status", "OK"}, {"data", std::move(data)}};
}

// The name goes out under both status and error; ReadReply looks only at error. The retry delay is
// written only when set, so its absence stays visible to the client.
json ErrorEnvelope(const BackendError& error) {
    json j = {{"code", error.httpStatus},
              {"status", error.name},
              {"error", error.name},
              {"errorCode", error.errorCode},
              {"errorMessage", error.message}};
    if (error.retryAfterSeconds) j["retryAfterSeconds"] = *error.retryAfterSeconds;
    return j;
}

// Success needs all three: status 200, an object body and an object under data. A 200 that lacks
// the data falls through to the error checks, so the status alone never makes a success.
Reply ReadReply(int httpStatus, const json& body, std::optional<int> retryAfterHeader) {
    Reply reply;
    if (httpStatus == 200 && body.is_object()) {
        auto data = body.find("data");
        if (data != body.end() && data->is_object()) {
            reply.data = *data;
            return reply;
        }
    }
    // The contains test must come first, because indexing a const JSON object requires the key to
    // exist.
    if (body.is_object() && body.contains("error") && body["error"].is_string()) {
        const auto name = body["error"].get<std::string>();
        // An unknown name maps to InternalServerError, while the name itself is kept below. The
        // caller can thus still see what the server said.
        const auto kind = ErrorKindFromName(name).value_or(ErrorKind::InternalServerError);
        BackendError error = BackendError::Make(kind, "");
        error.name = name;
        // Make fills in the table's values; the actual status replaces them here, and errorCode
        // below only if the body carries an integer. For a known name without errorCode, such as
        // WrongPrice, 1083 stays.
        error.httpStatus = httpStatus;
        if (auto code = body.find("errorCode"); code != body.end() && code->is_number_integer())
            error.errorCode = code->get<int>();
        if (auto message = body.find("errorMessage"); message != body.end() && message->is_string())
            error.message = message->get<std::string>();
        // The delay in the body wins over the header: with 5 in the body and 30 in the header, the
        // caller gets 5.
        if (auto retry = body.find("retryAfterSeconds");
            retry != body.end() && retry->is_number_integer())
            error.retryAfterSeconds = retry->get<int>();
        else if (retryAfterHeader)
            error.retryAfterSeconds = retryAfterHeader;
        reply.error = std::move(error);
        return reply;
    }
    reply.error =
        BackendError::Make(ErrorKind::MalformedResponse, "HTTP " + std::to_string(httpStatus) +
                                                             " without the expected JSON envelope");
    // The table holds status 0 for MalformedResponse, so the received status is put back for the
    // caller.
    reply.error->httpStatus = httpStatus;
    return reply;
}

Reply ReadReply(int httpStatus, std::string_view body, std::optional<int> retryAfterHeader) {
    // With exceptions off, bad input, including an empty body, gives a discarded value instead of
    // a throw.
    json parsed = json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) {
        Reply reply;
        reply.error =
            BackendError::Make(ErrorKind::MalformedResponse, "HTTP " + std::to_string(httpStatus) +
                                                                 " with a body "
                                                                 "that is not JSON");
        reply.error->httpStatus = httpStatus;
        return reply;
    }
    // An exact match for the overload taking parsed JSON, so this does not call itself.
    return ReadReply(httpStatus, parsed, retryAfterHeader);
}

// An absent or null Error means no refusal. Any other value is one, even a plain string. For
// {"Error": {"Error": "NoBoxToOpen"}} the kind is CloudScriptRefused and the name NoBoxToOpen;
// without a readable inner name it stays CloudScriptRefused.
std::optional<BackendError> CloudScriptRefusal(const json& data) {
    auto it = data.find("Error");
    if (it == data.end() || it->is_null()) return std::nullopt;
    BackendError error = BackendError::Make(ErrorKind::CloudScriptRefused, "");
    if (it->is_object()) {
        if (auto name = it->find("Error"); name != it->end() && name->is_string())
            error.name = name->get<std::string>();
        if (auto message = it->find("Message"); message != it->end() && message->is_string())
            error.message = message->get<std::string>();
    }
    return error;
}

}  // namespace quillet::backend
