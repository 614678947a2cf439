"""Command line of the qx package: ``python3 -m qx plot FEATURES --symbol S -o out.png``."""

import argparse
import sys


def _plot(args):
    import matplotlib

    matplotlib.use("Agg")  # files only: no display needed
    from . import plot
    from .replay import read_features

    frame = read_features(args.features)
    fig = plot.features(frame, args.symbol, args.venue, dpi=args.dpi)
    fig.savefig(args.output)
    return 0


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python3 -m qx", description=__doc__.split("\n")[0])
    commands = parser.add_subparsers(dest="command", metavar="COMMAND", required=True)
    plot = commands.add_parser(
        "plot",
        help="plot one instrument of a feature file",
        description="Plots one instrument of a feature file written by qx-replay --features "
        "(CSV or JSON lines): price and mid, cumulative delta, VPIN with its toxic threshold, "
        "volatility, regime and signal state over time.",
    )
    plot.add_argument("features", metavar="FEATURES", help="feature CSV or JSON-lines file")
    plot.add_argument("--symbol", required=True, help="the instrument's symbol")
    plot.add_argument("--venue", help="its venue, when the symbol trades on several")
    plot.add_argument("-o", "--output", required=True, help="image file (.png, .svg, .pdf)")
    plot.add_argument("--dpi", type=int, default=100, help="resolution (default 100)")
    args = parser.parse_args(argv)
    try:
        return _plot(args)
    except (OSError, ValueError) as e:
        print("python3 -m qx: %s" % e, file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
