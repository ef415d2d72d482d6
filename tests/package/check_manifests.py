#!/usr/bin/env python3
"""The deployment examples under dist/: every Kubernetes manifest parses as YAML and is a whole
object, the StatefulSet's shards, probe and scrape settings agree with each other, and every
runner flag a manifest or systemd unit names is one the runner's --help lists."""
import pathlib
import re
import subprocess
import sys

import yaml

FLAG = re.compile(r"(?<![\w-])--[a-z][a-z-]*")


def main(runner, dist):
    dist = pathlib.Path(dist)
    helptext = subprocess.run([runner, "--help"], capture_output=True, text=True, check=True).stdout
    known = set(re.findall(r"^\s+(?:-\w, )?(--[a-z][a-z-]*)", helptext, re.M))
    failures = []
    named = {}

    for path in sorted((dist / "kubernetes").glob("*.yaml")):
        with open(path) as f:
            documents = [d for d in yaml.safe_load_all(f) if d is not None]
        if not documents:
            failures.append(f"{path.name}: no document")
        for doc in documents:
            for key in ("apiVersion", "kind", "metadata"):
                if key not in doc:
                    failures.append(f"{path.name}: a document without {key}")
            if doc.get("kind") != "StatefulSet":
                continue
            spec = doc["spec"]
            pod = spec["template"]
            for container in pod["spec"]["containers"]:
                line = " ".join(container.get("command", []) + container.get("args", []))
                if "tavrix-headless" not in line:
                    continue
                for flag in FLAG.findall(line):
                    named.setdefault(flag, path.name)
                env = {e["name"]: e.get("value") for e in container.get("env", [])}
                if str(spec["replicas"]) != env.get("SHARDS"):
                    failures.append(f"{path.name}: SHARDS {env.get('SHARDS')} is not replicas {spec['replicas']}")
                if '--shard "${HOSTNAME##*-}/${SHARDS}"' not in line:
                    failures.append(f"{path.name}: the shard is not taken from the pod's ordinal")
                port = re.search(r"--http \S*:(\d+)", line)
                ports = {p["name"]: p["containerPort"] for p in container.get("ports", [])}
                if not port or ports.get("http") != int(port.group(1)):
                    failures.append(f"{path.name}: the http port is not the one --http listens on")
                probe = container.get("livenessProbe", {}).get("httpGet", {})
                if probe.get("path") != "/healthz" or probe.get("port") != "http":
                    failures.append(f"{path.name}: the liveness probe is not /healthz on the http port")
                notes = pod["metadata"].get("annotations", {})
                if notes.get("prometheus.io/path") != "/metrics" or port and notes.get("prometheus.io/port") != port.group(1):
                    failures.append(f"{path.name}: Prometheus does not scrape /metrics on the http port")

    for path in sorted((dist / "systemd").glob("*.service.in")):
        for line in path.read_text().splitlines():
            if line.startswith("ExecStart="):
                for flag in FLAG.findall(line):
                    named.setdefault(flag, path.name)

    if not named:
        failures.append("no runner flag found in any manifest or unit")
    for flag, where in sorted(named.items()):
        if flag not in known:
            failures.append(f"{where}: {flag} is not a flag of the runner")
    for failure in failures:
        print("FAIL", failure)
    print(f"checked {len(named)} flags: {' '.join(sorted(named))}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
