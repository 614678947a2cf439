// A started engine in a private temporary directory (its audit log goes there), created through
// the C interface as a host would, for the benchmarks and drivers. The directory is removed
// with the engine.
#pragma once

#include <fstream>
#include <string>

#include "../tests/helpers/scratch_dir.h"
#include "qx/qx.h"

namespace qx_bench {

class TempEngine {
  public:
    TempEngine() {
        const std::string config = dir_ / "c.json";
        std::ofstream(config) << "{\"audit_log_path\":\"" << dir_.path() << "/audit.log\"}";
        qx_engine_config_t c{};
        c.config_path = config.c_str();
        if (qx_engine_create(&c, &engine_) != QX_STATUS_OK ||
            qx_engine_start(engine_) != QX_STATUS_OK) {
            qx_engine_destroy(engine_);
            engine_ = nullptr;
        }
    }
    ~TempEngine() { qx_engine_destroy(engine_); }
    TempEngine(const TempEngine&) = delete;
    TempEngine& operator=(const TempEngine&) = delete;

    // nullptr when the engine could not be made.
    qx_engine_t* get() const noexcept { return engine_; }
    const std::string& dir() const noexcept { return dir_.path(); }

  private:
    qx_test::ScratchDir dir_{"qx-bench-"};  // outlives the engine: destroyed after it
    qx_engine_t* engine_ = nullptr;
};

}  // namespace qx_bench
