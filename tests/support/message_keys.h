#pragma once

#include <array>
#include <string_view>

namespace vexo::testing {

// Every message key the program uses, in the order of the language files.
inline constexpr std::array<std::string_view, 149> kMessageKeys{
    "common.loading", "common.none", "common.unavailable", "common.unavailable_err",
    "common.copy", "common.list_sep", "common.field", "common.error", "common.windows_only",
    "row.host", "row.public", "row.public_adapter", "row.adapter_select", "row.local_ip",
    "row.adapter", "row.mac", "row.gw_ip", "row.gw_mac", "row.dns", "tab.info", "tab.check",
    "adapter.tip", "adapter.none", "adapter.primary", "adapter.no_ipv4", "btn.refresh",
    "btn.copy_all", "btn.copy_all.tip", "auto.on", "auto.off", "status.no_route",
    "status.cfg_err", "status.updated", "status.cfg_path", "copy.done", "copy.failed",
    "copyall.busy", "copyall.wait", "copyall.run_first", "link.tip", "link.default_caption",
    "link.bad_url", "link.open_failed", "link.opened", "lang.tip", "lang.switched",
    "lang.save_failed", "lang.load_failed", "check.host_label", "check.cue",
    "check.profile_label", "check.run", "check.stop", "check.col_status", "check.col_item",
    "check.col_result", "check.copy_result", "check.no_profiles", "check.need_profiles",
    "check.need_host", "check.tcp_format", "check.manual", "check.busy", "check.running",
    "check.stopping", "check.none", "cli.usage", "cli.flag.cli", "cli.flag.config",
    "cli.flag.profile", "cli.flag.version", "cli.cfg_warn", "cli.no_profile", "config.parse_err",
    "config.item_err", "config.no_type", "config.bad_type", "config.no_host", "config.no_port",
    "config.port_range", "config.unnamed", "config.no_value", "config.ph_gateway",
    "config.ph_dns", "config.ph_ip", "net.no_route", "net.buffer", "net.arp_fail",
    "net.arp_none", "public.not_ipv4", "public.no_services", "public.all_failed",
    "public.offline", "status.pending", "status.running", "status.pass", "status.warn",
    "status.fail", "status.stopped", "probe.config_err", "probe.running", "probe.target_named",
    "probe.header", "probe.header_running", "probe.header_done", "probe.header_sep",
    "probe.detail_title", "probe.ipv4_only", "probe.resolve_fail", "probe.resolved",
    "probe.no_ipv4", "probe.nxdomain", "probe.dns_timeout", "ping.header", "ping.stopped",
    "ping.reply", "ping.reply_from", "ping.ttl_expired", "ping.timeout", "ping.timeout_line",
    "ping.progress", "ping.stat", "ping.fail", "ping.rtt", "ping.ok", "trace.header",
    "trace.stopped", "trace.done", "trace.reached", "trace.unreachable", "trace.silent",
    "trace.silent_sum", "trace.progress", "trace.max", "trace.max_sum", "dns.system", "dns.fail",
    "dns.ok", "tcp.fail", "tcp.ok_sum", "tcp.ok", "tcp.resolve_fail", "tcp.timeout",
    "tcp.refused", "icmp.error", "icmp.net_unreach", "icmp.host_unreach", "icmp.prot_unreach",
    "icmp.port_unreach",
};

}  // namespace vexo::testing
