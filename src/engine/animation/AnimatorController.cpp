/*
 * Turns a controller's JSON description into parameter and layer lists, checking each value's type
 * before reading it. Parameters are read first, then layers, and the first problem stops the load
 * with its JSON path in the error. The name field is not touched here; AnimatorSystem fills it in.
 * A load that fails midway leaves the entries read so far, so the object should be used only after
 * true is returned.
 */
#include "engine/animation/AnimatorController.h"

#include <set>

namespace quillet {

bool AnimatorController::Load(const nlohmann::json& j, std::string& error) {
    parameters.clear();
    layers.clear();
    if (!j.is_object()) {
        error = "/: expected an object";
        return false;
    }
    std::set<std::string> seen;
    if (auto ps = j.find("parameters"); ps != j.end()) {
        if (!ps->is_array()) {
            error = "/parameters: expected a list";
            return false;
        }
        for (size_t i = 0; i < ps->size(); ++i) {
            const auto& p = (*ps)[i];
            std::string at = "/parameters/" + std::to_string(i);
            // The order matters: each test relies on the one before it, since reading "name" from
            // a const object that lacks it is undefined in nlohmann::json.
            if (!p.is_object() || !p.contains("name") || !p["name"].is_string() ||
                p["name"].get<std::string>().empty()) {
                error = at + ": expected an object with a \"name\"";
                return false;
            }
            Parameter out;
            out.name = p["name"].get<std::string>();
            // Animator keys its table by name, so a second declaration would overwrite the first
            // there. The index in the message counts from 0: a repeat in the second entry is
            // reported at /parameters/1.
            if (!seen.insert(out.name).second) {
                error = at + ": \"" + out.name + "\" is declared twice";
                return false;
            }
            // Checked ahead of value(), which throws when the key exists with another type. A
            // missing type means float.
            if (p.contains("type") && !p["type"].is_string()) {
                error = at + "/type: expected a text";
                return false;
            }
            std::string type = p.value("type", std::string("float"));
            auto def = p.find("default");
            bool hasDefault = def != p.end();
            if (type == "float") {
                out.type = AnimatorParameterType::Float;
                // Integers pass too, so "default": 0 is fine for a float.
                if (hasDefault && !def->is_number()) {
                    error = at + "/default: expected a number";
                    return false;
                }
                if (hasDefault) out.defaultFloat = def->get<float>();
            } else if (type == "int") {
                out.type = AnimatorParameterType::Int;
                // Stricter than the float case: 3 is accepted, but 3.0 is parsed as a
                // floating-point number and refused.
                if (hasDefault && !def->is_number_integer()) {
                    error = at + "/default: expected an integer";
                    return false;
                }
                if (hasDefault) out.defaultInt = def->get<int>();
            } else if (type == "bool") {
                out.type = AnimatorParameterType::Bool;
                if (hasDefault && !def->is_boolean()) {
                    error = at + "/default: expected true or false";
                    return false;
                }
                if (hasDefault) out.defaultBool = def->get<bool>();
            } else if (type == "trigger") {
                // A "default" given for a trigger is ignored; triggers start unset.
                out.type = AnimatorParameterType::Trigger;
            } else {
                error = at + "/type: expected float, int, bool or trigger";
                return false;
            }
            parameters.push_back(std::move(out));
        }
    }
    if (auto ls = j.find("layers"); ls != j.end()) {
        if (!ls->is_array()) {
            error = "/layers: expected a list";
            return false;
        }
        for (size_t i = 0; i < ls->size(); ++i) {
            const auto& l = (*ls)[i];
            if (!l.is_object() || (l.contains("ikPass") && !l["ikPass"].is_boolean()) ||
                (l.contains("name") && !l["name"].is_string())) {
                error = "/layers/" + std::to_string(i) + ": expected {\"name\", \"ikPass\"}";
                return false;
            }
            // A nameless layer is called after its index, so the second one becomes "Layer 1".
            // Names are not checked for repeats, as Animator addresses layers by index.
            layers.push_back({l.value("name", std::string("Layer ") + std::to_string(i)),
                              l.value("ikPass", false)});
        }
    }
    // A loaded controller has at least one layer, but this fallback keeps its IK pass off, unlike
    // an animator with no controller, which runs it on layer 0.
    if (layers.empty()) layers.push_back({"Base Layer", false});
    return true;
}

}  // namespace quillet
