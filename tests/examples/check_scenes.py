"""Checks scene files against the scene-file schema the player prints.

usage: check_scenes.py SCHEMA SCENE...

Prints one line per scene ("ok PATH" or "invalid PATH: where: why") and exits
with 1 when any scene is invalid (2 when the schema itself is not a valid
draft 2020-12 schema).
"""
import json
import sys

import jsonschema


def main(argv):
    with open(argv[1], encoding="utf-8") as f:
        schema = json.load(f)
    try:
        jsonschema.Draft202012Validator.check_schema(schema)
    except jsonschema.SchemaError as e:
        print("the schema is not a draft 2020-12 schema:", e.message)
        return 2
    validator = jsonschema.Draft202012Validator(schema)
    status = 0
    for path in argv[2:]:
        with open(path, encoding="utf-8") as f:
            scene = json.load(f)
        errors = sorted(validator.iter_errors(scene), key=lambda e: list(e.absolute_path))
        if not errors:
            print("ok", path)
            continue
        status = 1
        for e in errors:
            where = "".join(f"[{p}]" if isinstance(p, int) else f".{p}" for p in e.absolute_path)
            print(f"invalid {path}: {where or '(top)'}: {e.message[:300]}")
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
