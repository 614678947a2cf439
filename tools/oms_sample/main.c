/*
 * qx-oms-sample DIR: a short trading session against the simulated venue, with the engine's
 * journal in DIR (a new or empty log directory), driven through the public C interface only,
 * as a host would. The simulated venue fills every order at once: three orders are filled, one
 * is refused by the route's quantity limit, and a cancel of a filled order is refused. Every
 * record is synced as it is written. Prints what it did; exits non-zero on any failure.
 */
#include <stdio.h>
#include <string.h>

#include "qx/qx.h"
#include "qx_version.h"

static const char kUsage[] = "usage: qx-oms-sample DIR  (qx-oms-sample --help lists the options)\n";

static const char kHelp[] =
    "Usage: qx-oms-sample DIR\n"
    "\n"
    "Runs a short trading session against the simulated venue through the qx C interface, as\n"
    "a host would, and journals it into DIR, a new or empty order-manager log directory\n"
    "(created when missing): three orders are filled, one is refused by the route's quantity\n"
    "limit, and a cancel of a filled order is refused. Every record is synced as it is\n"
    "written. Prints each step; qx-oms-inspect DIR then checks the journal and recovers the\n"
    "orders from it.\n"
    "\n"
    "Positionals:\n"
    "  DIR                         the log directory to journal into\n"
    "\n"
    "Options:\n"
    "  -h,--help                   print this help and exit\n"
    "  --version                   print the version and exit\n"
    "\n"
    "exit status:\n"
    "  0  the session ran as described and the journal was closed\n"
    "  1  a call did not return what the session expects (the call, its status and the\n"
    "     library's message are printed on standard error)\n"
    "  2  bad command line\n";

/*
 * Reads the command line: -1 with *dir set to run; otherwise the exit status, after the help
 * or version text on stdout (0) or the usage on stderr (2). Anything starting with '-' that is not
 * a known option is refused, so a mistyped option never becomes a journal directory.
 */
static int parse_command_line(int argc, char** argv, const char** dir) {
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        fputs(kHelp, stdout);
        return 0;
    }
    if (argc == 2 && strcmp(argv[1], "--version") == 0) {
        puts("qx-oms-sample " QX_VERSION_STRING);
        return 0;
    }
    if (argc != 2) {
        fprintf(stderr, "qx-oms-sample: expected one argument, the log directory\n%s", kUsage);
        return 2;
    }
    if (argv[1][0] == '-') {
        fprintf(stderr, "qx-oms-sample: unknown option %s\n%s", argv[1], kUsage);
        return 2;
    }
    *dir = argv[1];
    return -1;
}

static int check(qx_status_t got, qx_status_t want, const char* what) {
    if (got != want) {
        fprintf(stderr, "qx-oms-sample: %s returned %u (%s), expected %u: %s\n", what,
                (unsigned)got, qx_status_string(got), (unsigned)want, qx_last_error_message());
        return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    const char* dir = NULL;
    const int parsed = parse_command_line(argc, argv, &dir);
    if (parsed >= 0) {
        return parsed;
    }
    qx_route_config_t route;
    memset(&route, 0, sizeof route);
    route.route = "r1";
    route.account = "acct";
    route.venue = "CME";
    route.symbol = "ESZ6";
    route.enabled = 1;
    route.max_order_qty = 100;

    qx_execution_journal_config_t journal;
    memset(&journal, 0, sizeof journal);
    journal.wal_root = dir;
    journal.sync_policy = QX_JOURNAL_SYNC_EVERY_RECORD;

    qx_execution_engine_t* engine = NULL;
    if (check(qx_execution_engine_create_journaled(&route, 1, &journal, &engine), QX_STATUS_OK,
              "qx_execution_engine_create_journaled") ||
        check(qx_execution_engine_start(engine), QX_STATUS_OK, "qx_execution_engine_start")) {
        qx_execution_engine_destroy(engine);
        return 1;
    }

    const char* ids[] = {"o-1", "o-2", "o-3", "o-4"};
    const int64_t quantities[] = {10, 25, 500, 5}; /* 500 is above the route's limit */
    int failed = 0;
    for (int i = 0; i < 4 && !failed; ++i) {
        qx_order_request_t order;
        memset(&order, 0, sizeof order);
        order.client_order_id = ids[i];
        order.account = "acct";
        order.route = "r1";
        order.venue = "CME";
        order.symbol = "ESZ6";
        order.side = QX_ORDER_SIDE_BUY;
        order.order_type = QX_ORDER_TYPE_LIMIT;
        order.time_in_force = QX_TIF_DAY;
        order.quantity = quantities[i];
        order.limit_price = 4500 + i;
        order.ts_ns = 1000 + (uint64_t)i * 100;
        qx_execution_event_t events[4];
        uint32_t count = 4;
        const qx_status_t want = quantities[i] > 100 ? QX_STATUS_RISK_REJECTED : QX_STATUS_OK;
        failed = check(qx_execution_submit_order(engine, &order, events, &count), want,
                       "qx_execution_submit_order");
        printf("submit %s quantity %lld: %s\n", ids[i], (long long)quantities[i],
               want == QX_STATUS_OK ? "filled" : "refused by risk");
    }
    if (!failed) {
        qx_cancel_request_t cancel;
        memset(&cancel, 0, sizeof cancel);
        cancel.client_order_id = "c-1";
        cancel.orig_client_order_id = "o-1";
        cancel.account = "acct";
        cancel.route = "r1";
        cancel.venue = "CME";
        cancel.symbol = "ESZ6";
        cancel.ts_ns = 2000;
        qx_execution_event_t events[2];
        uint32_t count = 2;
        failed = check(qx_execution_cancel_order(engine, &cancel, events, &count),
                       QX_STATUS_INVALID_ARGUMENT, "qx_execution_cancel_order");
        printf("cancel o-1: refused, the order is already filled\n");
    }
    /* Destroy would close the journal too, but only this call reports its final sync. */
    if (!failed) {
        failed = check(qx_execution_engine_close_journal(engine), QX_STATUS_OK,
                       "qx_execution_engine_close_journal");
    }
    qx_execution_engine_destroy(engine);
    if (!failed) {
        printf("journal written to %s\n", dir);
    }
    return failed;
}
