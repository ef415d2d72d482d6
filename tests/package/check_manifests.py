#!/usr/bin/env python3
"""The deployment examples under dist/: every Kubernetes manifest parses as YAML and is a whole
object; the StatefulSet runs the image scripts/container builds through the image's own entry,
with shards, port, probe and scrape settings that agree with each other and with the image;
and every runner flag a systemd unit or the image's entry names is one the runner's --help
lists."""
import pathlib
import re
import subprocess
import sys

import yaml

FLAG = re.compile(r"(?<![\w-])--[a-z][a-z-]*")


def image_environment(containerfile):
    """The variables the Containerfile's ENV lines set."""
    env = {}
    for line in containerfile.read_text().splitlines():
        if line.startswith("ENV "):
            env.update(word.split("=", 1) for word in line.split()[1:])
    return env


def main(runner, dist, version):
    dist = pathlib.Path(dist)
    helptext = subprocess.run([runner, "--help"], capture_output=True, text=True, check=True).stdout
    known = set(re.findall(r"^\s+(?:-\w, )?(--[a-z][a-z-]*)", helptext, re.M))
    failures = []
    named = {}
    image = f"localhost/tavrix-headless:{version}"
    image_env = image_environment(dist / "container" / "Containerfile")

    for path in sorted((dist / "kubernetes").glob("*.yaml")):
        with open(path) as f:
            documents = [d for d in yaml.safe_load_all(f) if d is not None]
        if not documents:
            failures.append(f"{path.name}: no document")
        for doc in documents:
            for key in ("apiVersion", "kind", "metadata"):
                if key not in doc:
                    failures.append(f"{path.name}: a document without {key}")
            pods = {"StatefulSet": lambda d: d["spec"]["template"]["spec"], "Pod": lambda d: d["spec"]}
            if doc.get("kind") in pods:
                podspec = pods[doc["kind"]](doc)
                for container in podspec.get("initContainers", []) + podspec["containers"]:
                    if container["image"] != image:
                        failures.append(f"{path.name}: {container['name']} runs {container['image']}, not {image}")
            if doc.get("kind") != "StatefulSet":
                continue
            spec = doc["spec"]
            pod = spec["template"]
            runners = [c for c in pod["spec"]["containers"] if "command" not in c and "args" not in c]
            if len(runners) != 1:
                failures.append(f"{path.name}: not one container that runs the image's own entry")
                continue
            container = runners[0]
            env = dict(image_env, **{e["name"]: e.get("value") for e in container.get("env", [])})
            if str(spec["replicas"]) != env.get("TAVRIX_SHARDS") or "TAVRIX_SHARD" in env:
                failures.append(f"{path.name}: TAVRIX_SHARDS {env.get('TAVRIX_SHARDS')} is not replicas {spec['replicas']}")
            port = env.get("TAVRIX_HTTP", "").rpartition(":")[2]
            ports = {p["name"]: p["containerPort"] for p in container.get("ports", [])}
            if not port.isdigit() or ports.get("http") != int(port):
                failures.append(f"{path.name}: the http port is not the one TAVRIX_HTTP ({env.get('TAVRIX_HTTP')}) listens on")
            for probe in ("livenessProbe", "readinessProbe"):
                get = container.get(probe, {}).get("httpGet", {})
                if get.get("path") != "/healthz" or get.get("port") != "http":
                    failures.append(f"{path.name}: the {probe} is not /healthz on the http port")
            notes = pod["metadata"].get("annotations", {})
            if notes.get("prometheus.io/path") != "/metrics" or notes.get("prometheus.io/port") != port:
                failures.append(f"{path.name}: Prometheus does not scrape /metrics on the http port")

    for flag in FLAG.findall((dist / "container" / "tavrix-container").read_text()):
        named.setdefault(flag, "tavrix-container")
    for path in sorted((dist / "systemd").glob("*.service.in")):
        for line in path.read_text().splitlines():
            if line.startswith("ExecStart="):
                for flag in FLAG.findall(line):
                    named.setdefault(flag, path.name)

    if not named:
        failures.append("no runner flag found in any unit or entry")
    for flag, where in sorted(named.items()):
        if flag not in known:
            failures.append(f"{where}: {flag} is not a flag of the runner")
    for failure in failures:
        print("FAIL", failure)
    print(f"checked {len(named)} flags: {' '.join(sorted(named))}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3]))
