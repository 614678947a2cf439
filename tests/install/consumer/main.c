/* A program built against an installed qx: creates an engine with the built-in settings,
 * pushes one trade, reads the trade flow back and releases the engine. Exits 0 when every
 * step succeeded and the trade is visible. Run it in a scratch directory (the engine writes
 * its audit log under the working directory). */
#include <stdio.h>
#include <string.h>

#include <qx/qx.h>

int main(void) {
    qx_engine_config_t cfg;
    memset(&cfg, 0, sizeof cfg); /* built-in settings, mock adapter */
    qx_engine_t* engine = NULL;
    if (qx_engine_create(&cfg, &engine) != QX_STATUS_OK || engine == NULL) {
        fprintf(stderr, "qx_engine_create failed\n");
        return 1;
    }
    int ok = 0;
    if (qx_engine_start(engine) != QX_STATUS_OK) {
        fprintf(stderr, "qx_engine_start failed\n");
        goto done;
    }

    qx_trade_t trade = {{"CME", "ESZ6", 0}, 600001, 5, QX_SIDE_ASK, 42, 1000, 1000};
    if (qx_ingest_trade(engine, &trade, 0) != QX_STATUS_OK) {
        fprintf(stderr, "qx_ingest_trade failed\n");
        goto done;
    }

    char buf[512];
    uint32_t len = sizeof buf - 1;
    qx_symbol_ref_t es = {"CME", "ESZ6", 0};
    if (qx_get_derived_analytics_snapshot(engine, &es, buf, &len) != QX_STATUS_OK) {
        fprintf(stderr, "qx_get_derived_analytics_snapshot failed\n");
        goto done;
    }
    buf[len] = '\0';
    if (strstr(buf, "\"trade_count\":1") == NULL) {
        fprintf(stderr, "trade not visible: %s\n", buf);
        goto done;
    }
    printf("%s\n%s\n", qx_build_info(), buf);
    ok = 1;

done:
    qx_engine_stop(engine);
    qx_engine_destroy(engine);
    return ok ? 0 : 1;
}
