"""qx: replay recorded market data into pandas, plot it, and scale the replay out with dask."""

from .replay import replay_features
from . import plot, distributed
