"""Small builders shared by the tests."""

from pathlib import Path

import qx


def write_config(directory, extra=""):
    """An engine configuration file keeping the engine's files inside ``directory``."""
    path = Path(directory) / "engine.toml"
    path.write_text('data_root = "%s"\naudit_log_path = "%s"\n%s'
                    % (Path(directory) / "data", Path(directory) / "audit" / "audit.log", extra))
    return path


def add_book(engine, venue="CME", symbol="ESZ6", bid=600000, ask=600002, size=10):
    """Puts one level on each side of the instrument's book."""
    engine.ingest_book(venue, symbol, qx.Side.BID, 0, bid, size, ts_exchange_ns=1, ts_recv_ns=1)
    engine.ingest_book(venue, symbol, qx.Side.ASK, 0, ask, size, ts_exchange_ns=1, ts_recv_ns=1)


def order(client_order_id="o-1", quantity=10, price=100, **fields):
    """A limit buy on the route of the ``route`` fixture."""
    values = dict(client_order_id=client_order_id, account="acct", route="r1", venue="CME",
                  symbol="ESZ6", side=qx.OrderSide.BUY, order_type=qx.OrderType.LIMIT,
                  time_in_force=qx.TimeInForce.DAY, quantity=quantity, limit_price=price)
    values.update(fields)
    return qx.OrderRequest(**values)


def cancel(orig_client_order_id="o-1", client_order_id="c-1"):
    return qx.CancelRequest(client_order_id=client_order_id,
                            orig_client_order_id=orig_client_order_id, account="acct",
                            route="r1", venue="CME", symbol="ESZ6")
