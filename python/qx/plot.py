"""Plots one instrument's feature time series (a frame of :func:`qx.replay_features`).

The figure is built without pyplot (a plain ``matplotlib.figure.Figure``), so it needs no
display and leaves pyplot's state alone; save it with ``fig.savefig("out.png")``.
"""

import numpy as np
from matplotlib import dates as mdates
from matplotlib.figure import Figure
from matplotlib.patches import Patch

# A VPIN reading is toxic when its z-score is beyond this, either way.
VPIN_TOXIC_Z = 2.0

SIGNAL_COLORS = {
    "neutral": "#b0b0b0",
    "long_bias": "#2ca02c",
    "short_bias": "#d62728",
    "blocked": "#000000",
}
REGIME_COLORS = {0: "#c6dbef", 1: "#fdae6b", 2: "#e6550d", 3: "#74c476"}
# The regime detector's rule, shortly: 2 when the spread and volatility z-scores exceed 3, else
# 1 when they exceed 2 and the VPIN z-score 0.8, else 3 when all three are below -0.5, else 0.
REGIME_NAMES = {
    0: "regime 0",
    1: "regime 1 (spread, vol., VPIN high)",
    2: "regime 2 (spread, vol. extreme)",
    3: "regime 3 (all low)",
}


def instrument_rows(df, symbol, venue=None):
    """The rows of one instrument; `venue` may be left out when the symbol is on one venue."""
    rows = df[df["symbol"].astype(str) == symbol]
    if venue is not None:
        rows = rows[rows["venue"].astype(str) == venue]
    if rows.empty:
        known = sorted({"%s/%s" % vs for vs in zip(df["venue"].astype(str), df["symbol"].astype(str))})
        raise ValueError(
            "no rows for %s%s; the frame has %s"
            % ("" if venue is None else venue + "/", symbol, ", ".join(known) or "no rows")
        )
    venues = sorted(set(rows["venue"].astype(str)))
    if len(venues) > 1:
        raise ValueError("%s trades on %s: name the venue" % (symbol, ", ".join(venues)))
    return rows


def _runs(x, values):
    """(start, width, value) of each run of equal values; a row holds until the next row, and
    the last one for the typical step between rows."""
    n = len(values)
    if n == 0:
        return []
    step = float(np.median(np.diff(x))) if n > 1 else 0.0
    out = []
    start = 0
    for i in range(1, n + 1):
        if i == n or values[i] != values[start]:
            end = x[i] if i < n else x[-1] + step
            out.append((x[start], end - x[start], values[start]))
            start = i
    return out


def features(df, symbol, venue=None, *, figsize=(11, 9), dpi=100):
    """A figure of one instrument over time (shared time axis, UTC): best bid/ask, mid and
    VWAP; cumulative delta; VPIN with its z-score and the toxic threshold; realised
    volatility; regime and signal state. Raises ``ValueError`` when the frame has no row of
    the instrument."""
    rows = instrument_rows(df, symbol, venue)
    venue = str(rows["venue"].iloc[0])
    t = rows["time"].dt.tz_convert("UTC").dt.tz_localize(None).to_numpy()
    x = mdates.date2num(t)

    fig = Figure(figsize=figsize, dpi=dpi, layout="constrained")
    axes = fig.subplots(5, 1, sharex=True, gridspec_kw={"height_ratios": [3, 2, 2, 2, 1.2]})
    price, delta, vpin, vol, state = axes
    fig.suptitle("%s/%s - %d rows" % (venue, symbol, len(rows)))

    price.fill_between(
        t, rows["best_bid"], rows["best_ask"], step="post", color="#9ecae1", alpha=0.6,
        label="bid-ask",
    )
    price.plot(t, rows["mid"], drawstyle="steps-post", color="#08519c", lw=1, label="mid")
    price.plot(t, rows["vwap"], color="#ff7f0e", lw=1, ls="--", label="VWAP")
    price.set_ylabel("price (ticks)")
    price.legend(loc="upper left", fontsize="small", ncol=3)
    price.ticklabel_format(axis="y", useOffset=False, style="plain")

    cd = rows["cumulative_delta"].to_numpy(dtype=float)
    delta.plot(t, cd, color="#6a51a3", lw=1)
    delta.fill_between(t, 0, cd, where=cd >= 0, color="#2ca02c", alpha=0.3, interpolate=True)
    delta.fill_between(t, 0, cd, where=cd < 0, color="#d62728", alpha=0.3, interpolate=True)
    delta.axhline(0, color="grey", lw=0.5)
    delta.set_ylabel("cum. delta")

    vpin.plot(t, rows["vpin"], color="#8c6d31", lw=1, label="VPIN")
    vpin.set_ylabel("VPIN")
    z_axis = vpin.twinx()
    z = rows["vpin_zscore"].to_numpy(dtype=float)
    z_axis.plot(t, z, color="#636363", lw=0.8, alpha=0.8, label="z-score")
    for level in (VPIN_TOXIC_Z, -VPIN_TOXIC_Z):
        z_axis.axhline(level, color="#d62728", lw=0.8, ls=":")
    toxic = np.abs(np.nan_to_num(z)) > VPIN_TOXIC_Z
    if toxic.any():
        z_axis.fill_between(t, 0, 1, where=toxic, transform=z_axis.get_xaxis_transform(),
                            color="#d62728", alpha=0.15, step="post")
    finite = z[np.isfinite(z)]
    z_low = min(-VPIN_TOXIC_Z - 1, finite.min(initial=0) * 1.1)
    z_high = max(VPIN_TOXIC_Z + 1, finite.max(initial=0) * 1.1)
    z_axis.set_ylim(z_low, z_high)
    z_axis.set_ylabel("z (toxic beyond +/-%g)" % VPIN_TOXIC_Z, fontsize="small")
    vpin.legend(
        handles=vpin.get_lines() + z_axis.get_lines()[:1] + [Patch(color="#d62728", alpha=0.15)],
        labels=["VPIN", "z-score", "toxic (|z| > %g)" % VPIN_TOXIC_Z],
        loc="upper left", fontsize="small", ncol=3,
    )

    vol.plot(t, rows["classic_rv"], color="#31a354", lw=1)
    vol.set_ylabel("realised vol.")

    regimes = rows["regime"].to_numpy()
    signals = rows["signal_state"].astype(object).where(rows["signal_state"].notna(), None).to_numpy()
    for start, width, value in _runs(x, regimes):
        state.broken_barh([(start, width)], (0.05, 0.4), color=REGIME_COLORS.get(int(value), "grey"))
    for start, width, value in _runs(x, signals):
        if value is not None:
            state.broken_barh([(start, width)], (0.55, 0.4), color=SIGNAL_COLORS.get(value, "grey"))
    state.set_ylim(0, 1)
    state.set_yticks([0.25, 0.75], ["regime", "signal"])
    seen_regimes = sorted({int(r) for r in regimes})
    seen_signals = [s for s in SIGNAL_COLORS if s in set(signals)]
    state.legend(
        handles=[Patch(color=REGIME_COLORS.get(r, "grey"), label=REGIME_NAMES.get(r, str(r))) for r in seen_regimes]
        + [Patch(color=SIGNAL_COLORS[s], label=s) for s in seen_signals],
        loc="upper left", bbox_to_anchor=(1.0, 1.0), fontsize="x-small", frameon=False,
    )

    state.xaxis_date()
    locator = mdates.AutoDateLocator()
    state.xaxis.set_major_locator(locator)
    state.xaxis.set_major_formatter(mdates.ConciseDateFormatter(locator))
    state.set_xlabel("exchange time (UTC)")
    for ax in axes:
        ax.grid(True, lw=0.3, alpha=0.5)
    return fig
