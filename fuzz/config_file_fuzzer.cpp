// Configuration files through engine creation. The first byte picks the file name's ending
// (".toml", ".json" or an unsupported one) and a few settings of the creation record; the rest
// is the file. The loader reads it (the strict reader of the format, then the legacy line reader
// on a strict failure); then qx_engine_create loads it again and builds the engine, which is
// started, fed one trade, stopped and destroyed. A file the loader refuses must make creation
// return 1.
//
// Creation makes the audit-log and data directories the file names. The process works inside
// its scratch directory, and creation is skipped for configurations whose paths are absolute,
// climb out with "..", or hold a NUL byte, so that no input writes outside it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/byte_reader.h"
#include "common/check.h"
#include "common/scratch_dir.h"
#include "qx/qx.h"
#include "runtime/config/config_loader.h"

namespace {

// True when `path` stays inside the working directory.
bool stays_inside(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string_view::npos) {
        return false;
    }
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (path.substr(start, end - start) == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

void exercise(qx_engine_t* engine) {
    if (qx_engine_start(engine) == QX_STATUS_OK) {
        const qx_trade_t trade = {{"V", "S", 0}, 100, 2, 1, 1, 1000, 2000};
        const qx_status_t s = qx_ingest_trade(engine, &trade, 0);
        FUZZ_CHECK(s == QX_STATUS_OK || s == QX_STATUS_REFUSED);
        qx_engine_stop(engine);
    }
    qx_engine_destroy(engine);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& scratch = qx_fuzz::ScratchDir::instance();
    const qx_fuzz::InScratchDir inside;

    qx_fuzz::ByteReader in(data, size);
    const std::uint8_t flags = in.u8();
    static constexpr const char* kEndings[] = {".toml", ".json", ".TOML", ".conf"};
    const std::string path = scratch / (std::string("engine") + kEndings[flags & 3]);
    scratch.write(path.substr(scratch.path().size() + 1), in.rest());

    const auto report = qx::load_engine_config_report_from_path(path);
    bool safe = true;
    if (report) {
        FUZZ_CHECK(report->format == "toml" || report->format == "json");
        FUZZ_CHECK(report->used_legacy_fallback == report->warning.has_value());
        safe =
            stays_inside(report->config.audit_log_path) && stays_inside(report->config.data_root);
    } else {
        FUZZ_CHECK(!report.error().display().empty());
    }

    if (safe) {
        qx_engine_config_t cfg = {};
        cfg.config_path = path.c_str();
        cfg.enable_persistence = (flags & 4) != 0 ? 1 : 0;
        cfg.data_retention_max_age_secs = (flags & 8) != 0 ? 60 : 0;
        cfg.instance_id = (flags & 16) != 0 ? "fuzz \"instance\"" : nullptr;
        cfg.audit_redact_tokens = (flags & 32) != 0 ? "e, ,S" : nullptr;
        qx_engine_t* engine = nullptr;
        const qx_status_t s = qx_engine_create(&cfg, &engine);
        if (!report) {
            FUZZ_CHECK(s == QX_STATUS_INVALID_ARGUMENT);
        } else {
            FUZZ_CHECK(s == QX_STATUS_OK || s == QX_STATUS_REFUSED);
        }
        FUZZ_CHECK((s == QX_STATUS_OK) == (engine != nullptr));
        if (engine != nullptr) {
            exercise(engine);
        }
    }
    scratch.clear();
    return 0;
}
