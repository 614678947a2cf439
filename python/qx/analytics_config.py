"""Windows, capacities and thresholds for the per-instrument trackers."""

import dataclasses


@dataclasses.dataclass
class AnalyticsConfig:
    """The engine's analytics configuration; the defaults are the library's.

    Windows and capacities reach a tracker only when it is created (the first event of an
    instrument); the two thresholds apply from the next event. The library makes a
    vpin_bucket_volume of 0 into 1 and caps every other window or capacity at 1000000.
    """
    institutional_min_size: int = 5000
    book_event_window_ns: int = 1_000_000_000
    vpin_bucket_volume: int = 5000
    vpin_window: int = 50
    kyle_window: int = 100
    cvd_window: int = 50
    volatility_window: int = 100
    noise_window: int = 100
    hasbrouck_window: int = 100
    almgren_chriss_window: int = 100
    acd_window: int = 100
    vol_signature_window: int = 200
    agent_type_window: int = 100
    institutional_window: int = 100
    resiliency_window: int = 1024
    spread_decomposition_window: int = 100
    regime_window: int = 100
    book_event_capacity: int = 65536
    spread_window: int = 1024
