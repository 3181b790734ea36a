// SPDX-License-Identifier: Apache-2.0
// Time to read large fixtures, each made in code, as a capture attached to a
// bug report could be:
//   - a comment object of 100,000 members (1.6 MB);
//   - a device with 100,000 strings in 393 languages (3.9 MB), and with
//     200,000 in 785 (7.9 MB);
//   - the demo stack repeated: 64 host controllers of its shape (2 MB).
// Each benchmark reads the text and makes the simulated stack from it.
#include <benchmark/benchmark.h>

#include <string>

#include "usb/sim/simulated_stack.h"

namespace kavrolen {
namespace {

std::string manyMembers() {
    std::string text = R"({"comment": {)";
    for (int i = 0; i < 100000; ++i) {
        text += (i ? ",\"member" : "\"member") + std::to_string(i) + "\":0";
    }
    return text + R"(}, "hostControllers": []})";
}

std::string manyStrings(int count) {
    std::string text =
        R"({"hostControllers": [{"path": "hc", "rootHub": {"name": "R", "ports": [{"device": )"
        R"({"strings": [)";
    for (int i = 0; i < count; ++i) {
        text += (i ? ",{\"index\":" : "{\"index\":") + std::to_string(1 + i % 255) +
                ",\"language\":" + std::to_string(i / 255) + ",\"text\":\"s\"}";
    }
    return text + "]}}]}}]}";
}

std::string manyControllers() {
    sim::FixtureLoad demo = sim::demoStack();
    sim::SimulatedStack stack;
    for (int i = 0; i < 64; ++i) {
        for (sim::HostController c : demo.stack->hostControllers) {
            c.path.push_back(u'-');
            c.path.push_back(static_cast<char16_t>(u'A' + i % 26));
            c.path.push_back(static_cast<char16_t>(u'a' + i / 26));
            std::vector<sim::Hub*> hubs{c.rootHub ? &*c.rootHub : nullptr};
            // Hub names are unique in a stack: give each copy its own.
            for (std::size_t h = 0; h < hubs.size(); ++h) {
                if (hubs[h] == nullptr) {
                    continue;
                }
                hubs[h]->name += c.path;
                for (sim::Port& p : hubs[h]->ports) {
                    if (p.hub) {
                        hubs.push_back(&*p.hub);
                    }
                }
            }
            stack.hostControllers.push_back(std::move(c));
        }
    }
    return sim::writeFixture(stack);
}

void readFixture(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        sim::FixtureLoad load = sim::parseFixture(text, "large.json");
        if (!load) {
            state.SkipWithError(load.error.c_str());
            return;
        }
        benchmark::DoNotOptimize(sim::makeSimulatedBackend(std::move(*load.stack)));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_FixtureOfManyMembers(benchmark::State& state) {
    static const std::string text = manyMembers();
    readFixture(state, text);
}
BENCHMARK(BM_FixtureOfManyMembers)->Unit(benchmark::kMillisecond);

void BM_FixtureOfManyStrings(benchmark::State& state) {
    const std::string text = manyStrings(static_cast<int>(state.range(0)));
    readFixture(state, text);
}
BENCHMARK(BM_FixtureOfManyStrings)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_FixtureOfManyControllers(benchmark::State& state) {
    static const std::string text = manyControllers();
    readFixture(state, text);
}
BENCHMARK(BM_FixtureOfManyControllers)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kavrolen
