// What the solver's step loop asks of a step method (TR-BDF2, or any other one-step
// implicit method beside it): to attempt a step and say how far off it may be, and what
// it keeps of an accepted step to start the next one from. The method sees the network
// only through Network, and solves its stages through StageSolver.
#pragma once

#include "solver/newton.h"
#include "solver/state.h"

#include <cstddef>
#include <string>
#include <vector>

namespace zelhost {

struct StepAttempt {
    bool ok = false;
    double error = 0.0;     // K, the largest over the nodes of the local error estimate
    EnergyFlows energy;     // J over the step
    std::size_t worst = 0;  // node position with the largest error, or that failed
    std::string failure;    // why the stage equations could not be solved

    // An attempt whose stages could not be solved, where and why.
    static StepAttempt failed(const RunFailure& f) {
        StepAttempt attempt;
        attempt.worst = f.position;
        attempt.failure = f.cause;
        return attempt;
    }
};

class StepMethod {
public:
    virtual ~StepMethod() = default;

    // One step from state to state.time + h (exactly end_time when it lands there), its
    // stages solved with systems. It may set the state's temperatures of nodes that settle
    // at the step's start (a shorter retry starts from there). from_history: the last
    // accepted step (see accepted) may give the stages their first guesses.
    virtual StepAttempt attempt(State& state, double h, double end_time, Systems systems, bool from_history) = 0;
    // The last attempt's temperatures by position: at its start as it took them (boundaries
    // and balanced nodes set there), and at its end, which the caller may take by swapping.
    virtual const std::vector<double>& start() const = 0;
    virtual std::vector<double>& end() = 0;

    // The last attempt is accepted, and the solution goes on smoothly from its end (no
    // breakpoint there): it may give the next step's guesses.
    virtual void accepted(const std::vector<float>& heat_load) = 0;
    // Whether the step accepted last still leads to state (nothing moved it since).
    virtual bool continues_to(const State& state) const = 0;
    virtual void forget() = 0;
    // The power of the step h that its error estimate grows with.
    virtual int error_order() const = 0;
};

}  // namespace zelhost
