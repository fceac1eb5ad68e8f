#!/bin/bash
# Prints how many jobs (compiles, test programs) this machine can run at once:
# no more than the processors this process may use (its affinity and the CPU
# quota of its control group: a container's quota is not what nproc counts),
# and no more than fit into the memory available (that of the machine and the
# limit of the control group) at MiB_PER_JOB each (default 750: a compile
# under AddressSanitizer takes up to about 650 MiB). At least 1.
#
# Usage: scripts/jobs.sh [MiB_PER_JOB]
set -euo pipefail

PER_JOB=${1:-750}

cpus=$(nproc)

# The control groups of this process for CONTROLLER (cpu or memory), from its
# own up to the root of the hierarchy: cgroup v2 ("0::/path") or v1
# ("N:cpu,cpuacct:/path", mounted under /sys/fs/cgroup/CONTROLLER).
cgroup_dirs() {
  local controller=$1 root="" rel="" id list path
  if [ -f /sys/fs/cgroup/cgroup.controllers ]; then
    root=/sys/fs/cgroup
    rel=$(sed -n 's/^0:://p' /proc/self/cgroup | head -n 1)
  else
    while IFS=: read -r id list path; do
      case ",$list," in *",$controller,"*) rel=$path ;; *) continue ;; esac
      [ -d "/sys/fs/cgroup/$controller" ] && root=/sys/fs/cgroup/$controller
      [ -d "/sys/fs/cgroup/$list" ] && root=/sys/fs/cgroup/$list
    done </proc/self/cgroup
  fi
  [ -n "$root" ] || return 0
  path=$root${rel%/}
  while [ "${#path}" -ge "${#root}" ]; do
    [ -d "$path" ] && echo "$path"
    [ "$path" = "$root" ] && break
    path=${path%/*}
  done
}

# CPU quota: the smallest quota of the groups, rounded up to whole processors.
while IFS= read -r dir; do
  quota="" period=""
  if [ -r "$dir/cpu.max" ]; then
    read -r quota period <"$dir/cpu.max" || true
  elif [ -r "$dir/cpu.cfs_quota_us" ] && [ -r "$dir/cpu.cfs_period_us" ]; then
    quota=$(cat "$dir/cpu.cfs_quota_us") period=$(cat "$dir/cpu.cfs_period_us")
  fi
  case "$quota" in ''|max|-*) continue ;; esac
  [ "${period:-0}" -gt 0 ] || continue
  q=$(( (quota + period - 1) / period ))
  [ "$q" -ge 1 ] || q=1
  [ "$q" -lt "$cpus" ] && cpus=$q
done < <(cgroup_dirs cpu)

# Memory: what the machine has available, and below each group's limit what
# the group has not used yet.
avail_kib=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)
while IFS= read -r dir; do
  limit="" used=""
  if [ -r "$dir/memory.max" ]; then
    limit=$(cat "$dir/memory.max")
    used=$(cat "$dir/memory.current" 2>/dev/null || echo 0)
  elif [ -r "$dir/memory.limit_in_bytes" ]; then
    limit=$(cat "$dir/memory.limit_in_bytes")
    used=$(cat "$dir/memory.usage_in_bytes" 2>/dev/null || echo 0)
  fi
  case "$limit" in ''|max) continue ;; esac
  # cgroup v1 reports "no limit" as a huge number.
  [ "${#limit}" -lt 19 ] || continue
  free_kib=$(( (limit - used) / 1024 ))
  [ "$free_kib" -lt "$avail_kib" ] && avail_kib=$free_kib
done < <(cgroup_dirs memory)

by_memory=$(( avail_kib / 1024 / PER_JOB ))
jobs=$cpus
[ "$by_memory" -lt "$jobs" ] && jobs=$by_memory
[ "$jobs" -ge 1 ] || jobs=1
echo "$jobs"
