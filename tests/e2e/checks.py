"""The end-to-end scripts' checks: each is counted, a failure is named with
what was seen, and the script ends with the tally."""

failures = []
passed = 0


def check(name, condition, detail=""):
    global passed
    if condition:
        passed += 1
    else:
        failures.append(name)
        print(f"FAIL: {name}")
        if detail:
            print("  " + str(detail)[:3000].replace("\n", "\n  "))


def finish():
    """Prints the tally; the exit status for the script."""
    print(f"{passed} passed, {len(failures)} failed")
    return 1 if failures else 0
