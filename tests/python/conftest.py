"""Where NIBHEX_ALL_TESTS is set (scripts/test.sh sets it, having installed
every tool), a test that skips for want of one fails instead: a skip there
would hide a missing part. Only a test marked platform (one that this
interpreter or system cannot run at all) may still skip."""

import os

import pytest


def pytest_configure(config):
    config.addinivalue_line("markers", "platform: skips where this interpreter or system cannot run it")


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    if (
        report.skipped
        and os.environ.get("NIBHEX_ALL_TESTS")
        and not hasattr(report, "wasxfail")
        and item.get_closest_marker("platform") is None
    ):
        report.outcome = "failed"
        reason = report.longrepr[2] if isinstance(report.longrepr, tuple) else report.longrepr
        report.longrepr = f"skipped where every part is required (NIBHEX_ALL_TESTS): {reason}"
