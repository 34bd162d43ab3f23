#!/usr/bin/env python3
"""Runs one pytest file for CTest: exits 77 (skipped) with the reason when pytest is missing.

  run_pytest.py TEST_FILE [PYTEST ARGUMENTS ...]
"""
import os
import sys

try:
    import pytest
except ImportError:
    print("SKIP: pytest is not installed for %s (Debian: python3-pytest)" % sys.executable)
    sys.exit(77)

if __name__ == "__main__":  # not again in a worker process that imports this as its main
    here = os.path.dirname(os.path.abspath(__file__))
    sys.exit(pytest.main(["-q", "-p", "no:cacheprovider", "--rootdir", here, *sys.argv[1:]]))
