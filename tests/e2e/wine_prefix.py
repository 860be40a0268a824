#!/usr/bin/python3
"""Makes a fresh Wine prefix for the program, or stops the prefix's wineserver.

    wine_prefix.py create PREFIX
    wine_prefix.py stop PREFIX
"""
import sys

import wine_session


def main(arguments):
    if len(arguments) != 2 or arguments[0] not in ("create", "stop"):
        sys.stderr.write(__doc__)
        return 2
    action, prefix = arguments
    if action == "create":
        wine_session.require_host_tools()
        wine_session.create_prefix(prefix)
    else:
        wine_session.stop_wineserver(prefix)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
