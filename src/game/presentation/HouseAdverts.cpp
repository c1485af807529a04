/*
 * Builds the house advert network from the content settings, registers it as the machine's
 * AdvertNetwork service and steps it from a frame hook. When the settings cannot be read the
 * network is still installed, with the config's own length and cards.
 */
#include "game/presentation/HouseAdverts.h"

#include "engine/Machine.h"

namespace quillet {

ads::HouseAdvertNetwork& HouseAdverts::Install(Machine& machine, ads::HouseAdvertMode mode) {
    ads::HouseAdvertConfig config;
    config.mode = mode;
    config.seed = machine.random().Next();
    std::string error;
    if (auto settings = machine.content().ReadJson("client/settings.json", error)) {
        const nlohmann::json adverts = settings->value("adverts", nlohmann::json::object());
        // Shorter times are raised to half a second: 0.1 becomes 0.5.
        if (auto s = adverts.find("houseSeconds"); s != adverts.end() && s->is_number())
            config.seconds = std::max(0.5, s->get<double>());
        for (const auto& card : adverts.value("houseCards", nlohmann::json::array()))
            if (card.is_object() && card.value("title", "") != "")
                config.cards.push_back({card.value("title", ""), card.value("line", "")});
    } else {
        machine.log().Warning("HouseAdverts: " + error);
    }
    auto network = std::make_shared<ads::HouseAdvertNetwork>(std::move(config));
    // The local pointer ends with this function, so the returned reference relies on the services
    // keeping the network.
    ads::HouseAdvertNetwork& raw = *network;
    machine.services().Own<ads::AdvertNetwork>(network);
    // The hook holds the network weakly: a machine that drops the service leaves it idle.
    std::weak_ptr<ads::HouseAdvertNetwork> weak = network;
    Machine* m = &machine;
    machine.AddHook(FrameHook::Deliver, [weak, m] {
        if (auto n = weak.lock()) n->Step(m->clock().unscaledDeltaTime());
    });
    return raw;
}

}  // namespace quillet
