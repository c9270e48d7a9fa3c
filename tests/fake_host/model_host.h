// A stand-in host that does the least a host can, for measuring the library rather than
// the host: 49 of its service routines return at once, and GENERICINDEX, GENERIC and NAMAR
// describe a synthetic model of time-variable heater-control entities.
//
// Entity e (from 1) has a sensor group of `sensors` nodes and a heater group of `heaters`
// nodes. The positions of all sensor groups, then of all heater groups, run over the model's
// nodes in turn, wrapping around when the groups hold more positions than there are nodes.
// Every node is at a temperature below every entity's lower temperature, so each call with
// flag 1 switches every heater on.
#pragma once

#include <vector>

#include "zelopen_entries.h"

namespace model_host {

struct Shape {
    int entities = 0;
    int sensors = 1;  // nodes per sensor group
    int heaters = 1;  // nodes per heater group
    int nodes = 1;    // length of the node arrays
};

// Replaces the model; the node arrays are resized, temperatures and loads reset.
void set_shape(const Shape& shape);
const Shape& shape();

// Element k is the node at position k + 1, as the host passes them to User1Function.
std::vector<double>& temperatures();
std::vector<float>& loads();

// What each heater's load becomes when its entity switches on at `time`.
float switched_on_load(double time);

// The host's own service routine of a slot, to call it directly.
void* routine(int slot);

using User1Entry = zel_user1_entry*;
// One call as the host makes it on a time step: flag 1, the model's arrays, `time`.
void call_user1(User1Entry user1, double time);

}  // namespace model_host
