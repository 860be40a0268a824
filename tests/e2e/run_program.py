#!/usr/bin/python3
"""Runs Pelmora.exe under Wine for a person rather than a test (scripts/run.sh calls it).

    run_program.py desktop CONFIG PREFIX
        on the current $DISPLAY, until the user closes the dialog;
    run_program.py sample CONFIG PREFIX OUTPUT_DIR
        on a virtual display: drops a sample replay onto the dialog, prints the deck files it
        wrote and the path of a screenshot, then closes the program.

CONFIG is the harness's e2e_config.json from the native build; PREFIX is kept between runs.
"""
import os
import subprocess
import sys

import wine_session


def ensure_prefix(prefix, managed):
    if not wine_session.has_prefix(prefix):
        print("Making a Wine prefix in %s (once, about 15 s)..." % prefix, flush=True)
        wine_session.create_prefix(prefix)
    wine_session.set_managed(prefix, managed)
    # Its wineserver runs with no display now; the program needs one that starts with its own.
    wine_session.stop_wineserver(prefix)


def run_on_desktop(config, prefix):
    ensure_prefix(prefix, managed=True)
    program = wine_session.find_program(config["windows_dir"])
    print(
        "Pelmora is running on display %s: drag replay files from your file manager onto its"
        " window; the deck files appear beside each replay. Close the window to end."
        % os.environ["DISPLAY"],
        flush=True,
    )
    environment = wine_session.wine_environment(prefix, os.environ["DISPLAY"])
    return subprocess.run(["wine", program], env=environment).returncode


def print_deck_files(replay):
    directory, name = os.path.split(replay)
    for entry in sorted(os.listdir(directory)):
        if entry.startswith(name) and entry.endswith(".ydk"):
            path = os.path.join(directory, entry)
            print("\n== %s" % path)
            with open(path, "rb") as stream:
                sys.stdout.write(stream.read().decode("ascii").replace("\r\n", "\n"))


def run_sample(config, prefix, output_dir):
    ensure_prefix(prefix, managed=False)
    os.makedirs(output_dir, exist_ok=True)
    replay = os.path.join(output_dir, "sample.rep")
    for entry in os.listdir(output_dir):
        os.remove(os.path.join(output_dir, entry))
    subprocess.run([config["make_replay"], "--options", "0x20", replay], check=True)

    session = wine_session.WineSession(dict(config, prefix=prefix))
    session.start()
    try:
        program = session.start_program(os.path.join(output_dir, "wine.log"))
        program.wait_dialog()
        print(
            "No display here: Pelmora runs on the virtual display %s."
            % session.environment["DISPLAY"]
        )
        print("Dropping %s onto its window, as a file manager does..." % replay, flush=True)
        session.drop(program.dialog, [replay])
        wine_session.poll(
            lambda: os.path.exists(replay + "4.ydk"), wine_session.WORK_TIMEOUT, "the deck files"
        )
        program.wait_responding()
        print_deck_files(replay)
        picture = session.screenshot(program.dialog, os.path.join(output_dir, "dialog.png"))
        print("\nScreenshot of the dialog: %s" % picture)
        session.close_window(program.dialog)
        print("Closed; exit code %d." % program.wait_exit())
    finally:
        session.stop()
    print(
        "\nOn a Linux desktop, run `make run` in a terminal of the desktop session: the"
        " program opens there and takes replays dragged from the file manager."
        " On Windows, unzip dist/Pelmora-win32.zip (`make dist`) and run Pelmora.exe."
    )
    return 0


def main(arguments):
    if len(arguments) == 3 and arguments[0] == "desktop":
        return run_on_desktop(wine_session.load_config(arguments[1]), arguments[2])
    if len(arguments) == 4 and arguments[0] == "sample":
        return run_sample(wine_session.load_config(arguments[1]), arguments[2], arguments[3])
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
