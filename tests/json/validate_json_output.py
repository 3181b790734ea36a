#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Validates the JSON that kavrolen-cli writes against docs/kavrolen.schema.json.

    validate_json_output.py PROGRAM SCHEMA [--simulate FIXTURE | --demo] COMMAND ARGS...

Runs PROGRAM with the stack option, COMMAND, ARGS and --json, and checks that
the output is UTF-8 with LF line ends, one JSON document, valid against the
schema, and that its "kind" is the command. Exit 0 when it is, 1 otherwise.
"""
import json
import subprocess
import sys

import jsonschema


def main():
    program, schema_path, *rest = sys.argv[1:]
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    run = subprocess.run([program, *rest, "--json"], capture_output=True, check=False)
    if run.returncode != 0:
        print(f"exit {run.returncode}: {run.stderr.decode(errors='replace')}")
        return 1
    if b"\r" in run.stdout:
        print("the output holds a CR")
        return 1
    document = json.loads(run.stdout.decode("utf-8"))
    validator = jsonschema.Draft202012Validator(schema)
    errors = sorted(validator.iter_errors(document), key=lambda e: list(e.path))
    for error in errors[:10]:
        print(f"{'/'.join(str(p) for p in error.path)}: {error.message[:300]}")
    if errors:
        return 1
    command = next(a for a in rest if a in ("list", "tree", "report"))
    if document["kind"] != command:
        print(f"kind {document['kind']} for {command}")
        return 1
    # The numbers are numbers, and nodes are never empty.
    count = len(document.get("nodes", document.get("reports", [])))
    print(f"valid: {command}, {count} entries")
    return 0 if count > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
