/*
 * Drives a model run. initial_blocks builds the host's copies of the data blocks. run_model binds
 * the module once, then at each call time advances the solver, copies the blocks in, calls USER1
 * and USERF, and copies the blocks back. Each of these steps runs under a GuardedCall that carries
 * a description in a user's words and the model time. Every block transfer and every module call
 * is also handed to the trace recorder. The first failure returned ends the run.
 */
#include "run/run.h"

#include "record/host_recorder.h"
#include "run/guard.h"
#include "service/host_services.h"

#include <cstring>

namespace zelhost {

namespace {

struct ScratchArea {
    alignas(16) unsigned char bytes[512];
};

void set_real(DataBlocks& blocks, Block block, float value) {
    std::memcpy(blocks.bytes[block].data(), &value, sizeof value);
}

void copy_blocks_in(const Module& module, const DataBlocks& blocks) {
    for (std::size_t b = 0; b < block_count; ++b) {
        // A REAL block's four bytes go over by value as a 32-bit integer; any other block goes by
        // address.
        if (block_shapes[b].real) {
            std::uint32_t bits;
            std::memcpy(&bits, blocks.bytes[b].data(), sizeof bits);
            module.init_bits[b](bits);
        } else {
            module.init_image[b](blocks.bytes[b].data());
        }
        // Each block is recorded after its transfer, so the trace holds what the module was given
        // or gave back.
        record_block(zel::trace::Kind::block_in, static_cast<int>(b), blocks.bytes[b].data(), blocks.bytes[b].size());
    }
}

void copy_blocks_out(const Module& module, DataBlocks& blocks) {
    for (std::size_t b = 0; b < block_count; ++b) {
        module.get_data[b](blocks.bytes[b].data());
        record_block(zel::trace::Kind::block_out, static_cast<int>(b), blocks.bytes[b].data(), blocks.bytes[b].size());
    }
}

// Unserves the model however the run ends.
struct Serving {
    // Its destructor withdraws the model on every return path of run_model, a failure included.
    explicit Serving(const Model& model) { serve_model(&model); }
    ~Serving() { serve_model(nullptr); }
    Serving(const Serving&) = delete;
    Serving& operator=(const Serving&) = delete;
};

}  // namespace

DataBlocks initial_blocks(const Model& model) {
    DataBlocks blocks;
    // Each block is sized from block_shapes and zeroed before the two REAL values are written into
    // their first four bytes.
    for (std::size_t b = 0; b < block_count; ++b) blocks.bytes[b].assign(block_shapes[b].size, 0);
    set_real(blocks, PRTFLG, model.blocks.prtflg);
    set_real(blocks, TDMAX, model.blocks.tdmax);
    return blocks;
}

float block_real(const DataBlocks& blocks, Block block) {
    float value;
    std::memcpy(&value, blocks.bytes[block].data(), sizeof value);
    return value;
}

std::optional<RunFailure> run_model(const Model& model, const Module& module, DataBlocks& blocks,
                                    const StepObserver& observe, const CallObserver& called,
                                    const AcceptedStepObserver& stepped, const RateObserver& rated) {
    Solver solver(model, model.run.tolerance);
    if (auto problem = solver.network_problem()) return problem;
    State state = solver.initial_state();
    std::vector<double> start_rate, end_rate;
    // start_rate and end_rate are reused across steps, and the rates are computed only when rated
    // is set.
    solver.watch_steps([&](double t0, const std::vector<double>& start, double t1, const std::vector<double>& end) {
        if (stepped) stepped(t0, start, t1, end);
        if (!rated) return;
        solver.step_rates(t0, start, t1, end, state.heat_load, start_rate, end_rate);
        rated(t0, start_rate, t1, end_rate);
    });
    // Served from here on, so initialization and every module call see the model.
    const Serving serving(model);
    {
        const GuardedCall call("in InitializeZELSubroutines", 0.0);
        module.initialize();
    }
    record_binding();

    ScratchArea scratch[18];
    const auto call_module = [&]() -> std::optional<RunFailure> {
        double time = state.time;
        std::int32_t flag = 1;
        // Cleared before each USER1 call and again before USERF, so neither sees what an earlier
        // call left in the areas.
        std::memset(scratch, 0, sizeof scratch);
        void* s[18];
        for (int i = 0; i < 18; ++i) s[i] = scratch[i].bytes;
        {
            const GuardedCall call("while copying the data blocks into the module before USER1", state.time);
            copy_blocks_in(module, blocks);
        }
        {
            const GuardedCall call("in USER1", state.time);
            // Positions 2, 4, 7 and 10 get the node arrays from index 1, the copy of the time and
            // the copy of the flag; s[1], s[3], s[6] and s[9] go unused.
            record_call_begin(zel::trace::Entry::user1, &state.temperature[1], &state.heat_load[1], time, flag, 0x1FFFFu);
            module.user1(s[0], &state.temperature[1], s[2], &state.heat_load[1], s[4], s[5], &time, s[7], s[8], &flag,
                         s[10], s[11], s[12], s[13], s[14], s[15], s[16]);
            record_call_end();
        }
        if (auto failure = check_module_writes(state, "USER1")) return failure;
        std::memset(scratch, 0, sizeof scratch);
        {
            const GuardedCall call("in USERF", state.time);
            record_call_begin(zel::trace::Entry::userf, nullptr, nullptr, 0.0, 0, 0x3FFFFu);
            module.userf(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8], s[9], s[10], s[11], s[12], s[13],
                         s[14], s[15], s[16], s[17]);
            record_call_end();
        }
        if (auto failure = check_module_writes(state, "USERF")) return failure;
        {
            const GuardedCall call("while copying the data blocks back after USERF", state.time);
            copy_blocks_out(module, blocks);
        }
        return std::nullopt;
    };

    // The run's steps end on the call times; the output times between two calls are
    // sampled on the way, so they change nothing of the run.
    const std::int64_t last_step = output_step_count(model.run), last_call = call_count(model.run);
    std::int64_t k = 0;
    // k counts the output times already handed to the observer; each observation advances it.
    const auto observe_next = [&](const State& at) { observe(at, k++, last_step); };
    std::vector<double> between;
    for (std::int64_t j = 0; j <= last_call; ++j) {
        const double call_at = call_time(model.run, j);
        between.clear();
        // Collects the output times not yet observed that fall strictly before this call time.
        // With calls every 10 s and outputs every 5 s, j = 1 collects 5 and leaves 10 to the check
        // after the call.
        for (std::int64_t i = k; i <= last_step && output_time(model.run, i) < call_at; ++i)
            between.push_back(output_time(model.run, i));
        // The state already stands at call time 0, so the first call is made without integrating.
        if (j > 0)
            if (auto failure = solver.advance_to(state, call_at, between, observe_next)) return failure;
        if (auto failure = call_module()) return failure;
        if (called) called(state);
        // An output time equal to the call time is observed after the call, with the heat loads
        // the module just set.
        if (k <= last_step && output_time(model.run, k) == call_at) observe_next(state);
    }
    return std::nullopt;
}

}  // namespace zelhost
