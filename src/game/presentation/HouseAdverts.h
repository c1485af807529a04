#pragma once

#include <memory>

#include "services/ads/HouseAdvertNetwork.h"

namespace quillet {

class Machine;

/// Gives a machine the house advert network as its advert network: the cards from the
/// "adverts" settings of content/client/settings.json, stepped in the Deliver step of every
/// frame in unscaled time. Returns the network (the machine's services own it).
class HouseAdverts {
public:
    static ads::HouseAdvertNetwork& Install(Machine& machine, ads::HouseAdvertMode mode);
};

}  // namespace quillet
