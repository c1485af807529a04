#include "services/backend/wire/BackendCodec.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace quillet::backend {

using nlohmann::json;

namespace {

// Reads fields of one JSON object, remembering the first mismatch. Absent and null fields keep
// the caller's defaults.
class ResultReader {
public:
    ResultReader(const json& object, std::string where)
        : object_(object), where_(std::move(where)) {
        if (!object_.is_object()) Fail("", "an object");
    }

    const json* Find(std::string_view key) {
        if (!object_.is_object()) return nullptr;
        auto it = object_.find(key);
        if (it == object_.end() || it->is_null()) return nullptr;
        return &*it;
    }

    void Text(std::string_view key, std::string& out) {
        if (const json* v = Find(key)) {
            if (v->is_string())
                out = v->get<std::string>();
            else
                Fail(key, "a string");
        }
    }
    void OptionalText(std::string_view key, std::optional<std::string>& out) {
        if (const json* v = Find(key)) {
            if (v->is_string())
                out = v->get<std::string>();
            else
                Fail(key, "a string");
        }
    }
    void Int(std::string_view key, int& out) {
        if (const json* v = Find(key)) ReadInt(key, *v, out);
    }
    void OptionalInt(std::string_view key, std::optional<int>& out) {
        if (const json* v = Find(key)) {
            int value = 0;
            if (ReadInt(key, *v, value)) out = value;
        }
    }
    void Bool(std::string_view key, bool& out) {
        if (const json* v = Find(key)) {
            if (v->is_boolean())
                out = v->get<bool>();
            else
                Fail(key, "a boolean");
        }
    }
    void TextMap(std::string_view key, std::map<std::string, std::string>& out) {
        const json* v = Find(key);
        if (!v) return;
        if (!v->is_object()) return Fail(key, "an object");
        for (const auto& [k, value] : v->items()) {
            if (!value.is_string()) return Fail(key, "an object of strings");
            out[k] = value.get<std::string>();
        }
    }
    void IntMap(std::string_view key, std::map<std::string, int>& out) {
        const json* v = Find(key);
        if (!v) return;
        if (!v->is_object()) return Fail(key, "an object");
        for (const auto& [k, value] : v->items()) {
            int n = 0;
            if (!ReadInt(key, value, n)) return;
            out[k] = n;
        }
    }
    void TextList(std::string_view key, std::vector<std::string>& out) {
        const json* v = Find(key);
        if (!v) return;
        if (!v->is_array()) return Fail(key, "an array");
        for (const auto& value : *v) {
            if (!value.is_string()) return Fail(key, "an array of strings");
            out.push_back(value.get<std::string>());
        }
    }
    template <typename T>
    void List(std::string_view key, std::vector<T>& out) {
        const json* v = Find(key);
        if (!v) return;
        if (!v->is_array()) return Fail(key, "an array");
        for (const auto& element : *v) {
            T record{};
            if (auto e = FromJson(element, record)) return Fail(key, *e);
            out.push_back(std::move(record));
        }
    }

    void Fail(std::string_view key, std::string_view expected) {
        if (error_) return;
        error_ = where_ + (key.empty() ? "" : "." + std::string(key)) + " must be " +
                 std::string(expected);
    }
    DecodeError error() const { return error_; }

private:
    bool ReadInt(std::string_view key, const json& v, int& out) {
        if (v.is_number_integer()) {
            const auto wide = v.get<int64_t>();
            if (wide >= std::numeric_limits<int>::min() &&
                wide <= std::numeric_limits<int>::max()) {
                out = static_cast<int>(wide);
                return true;
            }
        }
        Fail(key, "a 32-bit integer");
        return false;
    }

    const json& object_;
    std::string where_;
    DecodeError error_;
};

DecodeError ReadRechargeTimes(ResultReader& r, std::string_view key,
                              std::map<std::string, CurrencyRecharge>& out) {
    const json* v = r.Find(key);
    if (!v) return std::nullopt;
    if (!v->is_object()) {
        r.Fail(key, "an object");
        return r.error();
    }
    for (const auto& [code, value] : v->items()) {
        ResultReader e(value, std::string(key) + "." + code);
        CurrencyRecharge recharge;
        e.Int("SecondsToRecharge", recharge.secondsToRecharge);
        e.Text("RechargeTime", recharge.rechargeTime);
        e.Int("RechargeMax", recharge.rechargeMax);
        if (e.error()) return e.error();
        out[code] = recharge;
    }
    return std::nullopt;
}

}  // namespace

// ---- shared records ----

json ToJson(const ItemInstance& item) {
    json j = {{"ItemId", item.itemId},
              {"ItemInstanceId", item.itemInstanceId},
              {"ItemClass", item.itemClass}};
    if (item.remainingUses) j["RemainingUses"] = *item.remainingUses;
    return j;
}

DecodeError FromJson(const json& j, ItemInstance& out) {
    ResultReader r(j, "item");
    r.Text("ItemId", out.itemId);
    r.Text("ItemInstanceId", out.itemInstanceId);
    r.Text("ItemClass", out.itemClass);
    r.OptionalInt("RemainingUses", out.remainingUses);
    return r.error();
}

json ToJson(const CatalogItem& item) {
    json j = {{"ItemId", item.itemId},
              {"ItemClass", item.itemClass},
              {"Tags", item.tags},
              {"VirtualCurrencyPrices", item.virtualCurrencyPrices}};
    if (!item.customData.empty()) j["CustomData"] = item.customData;
    if (item.bundle)
        j["Bundle"] = {{"BundledItems", item.bundle->bundledItems},
                       {"BundledVirtualCurrencies", item.bundle->bundledVirtualCurrencies}};
    return j;
}

DecodeError FromJson(const json& j, CatalogItem& out) {
    ResultReader r(j, "catalog item");
    r.Text("ItemId", out.itemId);
    r.Text("ItemClass", out.itemClass);
    r.TextList("Tags", out.tags);
    r.Text("CustomData", out.customData);
    r.IntMap("VirtualCurrencyPrices", out.virtualCurrencyPrices);
    if (const json* bundle = r.Find("Bundle")) {
        ResultReader b(*bundle, "catalog item.Bundle");
        CatalogBundle contents;
        b.TextList("BundledItems", contents.bundledItems);
        b.IntMap("BundledVirtualCurrencies", contents.bundledVirtualCurrencies);
        if (b.error()) return b.error();
        out.bundle = std::move(contents);
    }
    return r.error();
}

json ToJson(const CurrencyRecharge& recharge) {
    return {{"SecondsToRecharge", recharge.secondsToRecharge},
            {"RechargeTime", recharge.rechargeTime},
            {"RechargeMax", recharge.rechargeMax}};
}

// ---- results ----

DecodeError FromJson(const json& data, LoginResult& out) {
    ResultReader r(data, "data");
    r.Text("SessionTicket", out.sessionTicket);
    r.Text("PlayFabId", out.playerId);
    r.Bool("NewlyCreated", out.newlyCreated);
    if (r.error()) return r.error();
    if (out.sessionTicket.empty()) return "data.SessionTicket is missing";
    const json* payload = r.Find("InfoResultPayload");
    if (!payload) return std::nullopt;
    ResultReader p(*payload, "data.InfoResultPayload");
    if (const json* account = p.Find("AccountInfo")) {
        ResultReader a(*account, "AccountInfo");
        if (const json* title = a.Find("TitleInfo")) {
            ResultReader t(*title, "AccountInfo.TitleInfo");
            t.OptionalText("DisplayName", out.displayName);
            if (t.error()) return t.error();
        }
        if (a.error()) return a.error();
    }
    p.List("UserInventory", out.inventory);
    p.IntMap("UserVirtualCurrency", out.virtualCurrency);
    if (auto e = ReadRechargeTimes(p, "UserVirtualCurrencyRechargeTimes", out.rechargeTimes))
        return e;
    p.TextMap("TitleData", out.titleData);
    return p.error();
}

DecodeError FromJson(const json& data, EmptyResult&) {
    if (!data.is_object()) return "data must be an object";
    return std::nullopt;
}

DecodeError FromJson(const json& data, DisplayNameResult& out) {
    ResultReader r(data, "data");
    r.Text("DisplayName", out.displayName);
    return r.error();
}

DecodeError FromJson(const json& data, TitleDataResult& out) {
    ResultReader r(data, "data");
    r.TextMap("Data", out.data);
    return r.error();
}

DecodeError FromJson(const json& data, UserDataResult& out) {
    ResultReader r(data, "data");
    r.Int("DataVersion", out.dataVersion);
    if (const json* records = r.Find("Data")) {
        if (!records->is_object()) return "data.Data must be an object";
        for (const auto& [key, value] : records->items()) {
            ResultReader v(value, "data.Data." + key);
            UserDataRecord record;
            v.Text("Value", record.value);
            v.Text("LastUpdated", record.lastUpdated);
            if (v.error()) return v.error();
            out.data[key] = std::move(record);
        }
    }
    return r.error();
}

DecodeError FromJson(const json& data, CatalogResult& out) {
    ResultReader r(data, "data");
    r.List("Catalog", out.catalog);
    return r.error();
}

DecodeError FromJson(const json& data, InventoryResult& out) {
    ResultReader r(data, "data");
    r.List("Inventory", out.inventory);
    r.IntMap("VirtualCurrency", out.virtualCurrency);
    if (auto e = ReadRechargeTimes(r, "VirtualCurrencyRechargeTimes", out.rechargeTimes)) return e;
    return r.error();
}

DecodeError FromJson(const json& data, PurchaseResult& out) {
    ResultReader r(data, "data");
    r.List("Items", out.items);
    return r.error();
}

DecodeError FromJson(const json& data, RedeemCouponResult& out) {
    ResultReader r(data, "data");
    r.List("GrantedItems", out.grantedItems);
    return r.error();
}

DecodeError FromJson(const json& j, LeaderboardEntry& out) {
    ResultReader r(j, "entry");
    r.Text("PlayFabId", out.playFabId);
    r.Text("DisplayName", out.displayName);
    r.Int("StatValue", out.statValue);
    r.Int("Position", out.position);
    return r.error();
}

DecodeError FromJson(const json& data, LeaderboardResult& out) {
    ResultReader r(data, "data");
    r.List("Leaderboard", out.leaderboard);
    r.Int("Version", out.version);
    r.OptionalText("NextReset", out.nextReset);
    return r.error();
}

DecodeError FromJson(const json& data, CloudScriptResult& out) {
    ResultReader r(data, "data");
    r.Text("FunctionName", out.functionName);
    r.Int("Revision", out.revision);
    if (const json* result = r.Find("FunctionResult")) {
        if (!result->is_object()) return "data.FunctionResult must be an object";
        out.functionResult = *result;
    } else {
        out.functionResult = json::object();
    }
    if (const json* logs = r.Find("Logs")) {
        if (!logs->is_array()) return "data.Logs must be an array";
        for (const auto& line : *logs) {
            ResultReader l(line, "data.Logs[]");
            CloudScriptLog log;
            l.Text("Level", log.level);
            l.Text("Message", log.message);
            if (l.error()) return l.error();
            out.logs.push_back(std::move(log));
        }
    }
    return r.error();
}

DecodeError FromJson(const json& data, ContentUrlResult& out) {
    ResultReader r(data, "data");
    r.Text("URL", out.url);
    return r.error();
}

// ---- envelopes ----

json SuccessEnvelope(json data) {
    return {{"code", 200}, {"status", "OK"}, {"data", std::move(data)}};
}

json ErrorEnvelope(const BackendError& error) {
    json j = {{"code", error.httpStatus},
              {"status", error.name},
              {"error", error.name},
              {"errorCode", error.errorCode},
              {"errorMessage", error.message}};
    if (error.retryAfterSeconds) j["retryAfterSeconds"] = *error.retryAfterSeconds;
    return j;
}

Reply ReadReply(int httpStatus, const json& body, std::optional<int> retryAfterHeader) {
    Reply reply;
    if (httpStatus == 200 && body.is_object()) {
        auto data = body.find("data");
        if (data != body.end() && data->is_object()) {
            reply.data = *data;
            return reply;
        }
    }
    if (body.is_object() && body.contains("error") && body["error"].is_string()) {
        const auto name = body["error"].get<std::string>();
        const auto kind = ErrorKindFromName(name).value_or(ErrorKind::InternalServerError);
        BackendError error = BackendError::Make(kind, "");
        error.name = name;
        error.httpStatus = httpStatus;
        if (auto code = body.find("errorCode"); code != body.end() && code->is_number_integer())
            error.errorCode = code->get<int>();
        if (auto message = body.find("errorMessage"); message != body.end() && message->is_string())
            error.message = message->get<std::string>();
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
    reply.error->httpStatus = httpStatus;
    return reply;
}

Reply ReadReply(int httpStatus, std::string_view body, std::optional<int> retryAfterHeader) {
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
    return ReadReply(httpStatus, parsed, retryAfterHeader);
}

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
