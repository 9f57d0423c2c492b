#!/usr/bin/env python3
"""End-to-end scenarios of setup.exe under wine.

Each scenario gets a fresh wine prefix (a copy of the template that
--make-template boots once per test run), its own Xvfb and a locale; it starts
setup.exe, drives it through kdriver.exe (driver/kdriver.cpp), saves a
screenshot of every page under --screenshots/<scenario>/, and then checks what
the installation left: the files against the staged product byte for byte,
Uninstall.ini and Kelmira.ini byte for byte against the texts that the choices
made give, the registry, the shortcuts, the filters' registration, the started
application's trace and the message boxes shown.

  run_e2e.py COMMON --make-template
  run_e2e.py COMMON --scenario NAME

This file only reads the command line and runs the scenario named. The
scenarios are those of install_scenarios.py and security_scenarios.py; they
run in e2e_harness.py's prefix and driver, meet the product that
e2e_product.py describes and check it with e2e_checks.py. Only the standard
library.
"""
import argparse
import os
import sys
import time

import install_scenarios
import security_scenarios
from e2e_harness import SKIPPED, Harness, ScenarioFailed, ScenarioSkipped, make_template
from e2e_product import Product


def all_scenarios():
    scenarios = dict(install_scenarios.SCENARIOS)
    scenarios.update(security_scenarios.SCENARIOS)
    return scenarios


def main():
    parser = argparse.ArgumentParser()
    for name in ("setup", "driver", "stage", "archive", "kelpack", "work", "template", "screenshots"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--fault-dir", default=".", help="where setup_VARIANT.exe and fault-archives/ are")
    parser.add_argument("--probe-filter", default="probe_filter.dll",
                        help="the filter DLL that leaves a trace beside itself (probe_filter/)")
    parser.add_argument("--swapper", default="kswap.exe",
                        help="the program that swaps a folder with a link by renames (swapper/)")
    parser.add_argument("--make-template", action="store_true")
    scenarios = all_scenarios()
    parser.add_argument("--scenario", choices=sorted(scenarios))
    args = parser.parse_args()
    for name in ("setup", "driver", "stage", "archive", "kelpack", "work", "template", "screenshots", "fault_dir",
                 "probe_filter", "swapper"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    if args.make_template:
        return make_template(args)
    if not args.scenario:
        parser.error("--scenario or --make-template")
    if not os.path.isfile(os.path.join(args.template, "system.reg")):
        print("no template prefix at %s (test e2e_template_prefix makes it)" % args.template)
        return 1
    h = Harness(args, args.scenario)
    product = Product(args)
    started = time.time()
    skipped = None
    try:
        scenarios[args.scenario](h, product)
    except ScenarioSkipped as why:
        skipped = str(why)
    except ScenarioFailed as error:
        h.failures.append(str(error))
        print("SCENARIO FAILED: %s" % error, flush=True)
    finally:
        h.finish()
    print("scenario %s: %.1f s, screenshots in %s" % (args.scenario, time.time() - started, h.shots))
    if skipped is not None and not h.failures:
        print("%s: skipped: %s" % (args.scenario, skipped))
        return SKIPPED
    if h.failures:
        print("%s: %d check(s) failed" % (args.scenario, len(h.failures)))
        return 1
    print("%s: passed" % args.scenario)
    return 0


if __name__ == "__main__":
    sys.exit(main())
