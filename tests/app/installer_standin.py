#!/usr/bin/python3
"""Stands in for the update installer: writes its arguments and working folder
as JSON to the file named by STUDIO_TEST_INSTALLER_RECORD, and does nothing else."""

import json
import os
import sys

record = os.environ["STUDIO_TEST_INSTALLER_RECORD"]
with open(record + ".tmp", "w") as out:
    json.dump({"arguments": sys.argv[1:], "folder": os.getcwd()}, out)
os.replace(record + ".tmp", record)
