// TR-BDF2: a trapezoidal stage to t + gamma h and a BDF2 stage to t + h, gamma = 2 - sqrt(2).
// It is L-stable, so stiffness never limits the step, and second order; its embedded error
// estimate, filtered through the stage matrix, says how far off each node's temperature
// may be (kelvin). Both stages share one matrix C - d J, d = gamma h / 2.
#pragma once

#include "solver/settling.h"
#include "solver/step_method.h"

#include <vector>

namespace zelhost {

class TrBdf2 final : public StepMethod {
public:
    TrBdf2(Network& network, StageSolver& solver, double tolerance);

    StepAttempt attempt(State& state, double h, double end_time, Systems systems, bool from_history) override;
    const std::vector<double>& start() const override { return start_; }
    std::vector<double>& end() override { return end_; }
    void accepted(const std::vector<float>& heat_load) override;
    bool continues_to(const State& state) const override;
    void forget() override { history_.valid = false; }

private:
    void predict_stage(double tg, std::vector<double>& t) const;
    void predict_end(double t0, double tg, double t1, std::vector<double>& t) const;

    Network& network_;
    StageSolver& solver_;
    Settling settling_;

    // By position: temperatures at the step's start, its intermediate stage and its end;
    // the flows at the start.
    std::vector<double> start_, stage_, end_, start_flows_;
    std::vector<double> error_estimate_;  // by unknown
    double t0_ = 0.0, h_ = 0.0, t1_ = 0.0;  // the last attempt's
    // The last accepted step, whose stages extrapolated give the next step's first guesses:
    // its times and temperatures at its start, stage and end, and the library's loads over
    // it. Not valid before the first step, past a breakpoint of a table (the solution's
    // history is not smooth there) nor when the module wrote anything since.
    struct History {
        bool valid = false;
        double t0 = 0.0, tg = 0.0, t1 = 0.0;
        std::vector<double> y0, yg, y1;  // by position
        std::vector<float> heat_load;
    } history_;
};

}  // namespace zelhost
