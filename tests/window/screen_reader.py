"""Reads the program's window over AT-SPI as a screen reader does, and presses a button.

Usage: screen_reader.py TITLE [ROLE|NAME ...]. Finds the application that shows a `document web`
named TITLE, then in that document a heading, a push button, an entry and a link by role and
name, and presses the button through its action interface; or, given ROLE|NAME pairs, those
nodes, which it only reads. Prints what it found and exits 0 only when all of it was there (and
the press was taken). Runs with Debian's Python, which has pyatspi."""
import sys
import time

import pyatspi

WANTED = [("heading", "Heading one"), ("push button", "Press me"), ("entry", "Name"),
          ("link", "A link")]


def role_and_name(node):
    """What a screen reader announces of a node; None for one that went away while being read
    (a page that loads replaces its tree)."""
    try:
        return node.getRoleName(), node.name
    except Exception:
        return None


def descendants(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from descendants(child, depth + 1)


def find_document(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        for node in descendants(app):
            if role_and_name(node) == ("document web", name):
                return node
    return None


def main():
    title = sys.argv[1]
    wanted = [tuple(pair.split("|", 1)) for pair in sys.argv[2:]] or WANTED
    deadline = time.monotonic() + 60
    document = None
    found = {}
    while time.monotonic() < deadline:
        document = find_document(title)
        if document is not None:
            found = {}
            for node in descendants(document):
                key = role_and_name(node)
                if key in wanted and key not in found:
                    found[key] = node
            if len(found) == len(wanted):
                break
        time.sleep(0.5)
    if document is None:
        print(f"no document named {title!r} is exposed")
        return 1
    for key in wanted:
        print(("found   " if key in found else "MISSING ") + "%s %r" % key)
    if len(found) != len(wanted):
        return 1
    if wanted is not WANTED:
        return 0
    button = found[("push button", "Press me")]
    action = button.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if not names:
        print("the button offers no action")
        return 1
    print("pressing the button: action %r" % names[0])
    if not action.doAction(0):
        print("the press was refused")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
