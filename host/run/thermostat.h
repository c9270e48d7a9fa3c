// What the library's heater control takes for a thermostat, as the summary and the plot
// show it: a generic entity whose description begins with "Time Variable Heater Control"
// and that has the upper and the lower temperature of its band (reals 1 and 2).
#pragma once

#include "model/model.h"

namespace zelhost {

inline bool is_thermostat_with_band(const GenericEntity& entity) {
    return entity.description.rfind("Time Variable Heater Control", 0) == 0 && entity.reals.size() >= 2;
}

}  // namespace zelhost
