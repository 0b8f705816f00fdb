// What stands in the way of opening a port, told in the interface's own words. The core's
// record carries a problem code and the facts it found; the texts here are built from those
// (the core's English `fix` is for orlanctl), and the core's `command` is shown as it is.

import { diagnosePort, isWireError } from './bridge';
import type { MessageKey, MessageValues } from './messages';
import type { PortDiagnosis, PortFacts } from './types';

export interface DiagnosisText {
	/** What is wrong. */
	title: { key: MessageKey; values: MessageValues };
	/** What to do. */
	fix: { key: MessageKey; values: MessageValues };
}

/** Program names under which this tool runs. */
const THIS_TOOL = new Set(['orlan-config', 'orlanctl']);
const MODEM_MANAGER = 'ModemManager';

/** Whether the node's group may read and write it. */
function groupMayUse(facts: PortFacts): boolean {
	const mode = facts.mode === null ? NaN : parseInt(facts.mode, 8);
	return !Number.isNaN(mode) && (mode & 0o060) === 0o060;
}

function permissionFix(port: string, facts: PortFacts): DiagnosisText['fix'] {
	const { group, user } = facts;
	// The node cannot even be looked at: its group and mode are unknown.
	if (facts.closed_folder !== null) {
		return {
			key: 'ports.diagnosis.no_permission_folder',
			values: { port, user, folder: facts.closed_folder }
		};
	}
	if (group === null || !groupMayUse(facts)) {
		return { key: 'ports.diagnosis.no_permission_no_group', values: { port, user } };
	}
	if (facts.listed_in_group) {
		return { key: 'ports.diagnosis.no_permission_relogin', values: { port, user, group } };
	}
	return { key: 'ports.diagnosis.no_permission_join', values: { port, group } };
}

function holderFix(d: PortDiagnosis): DiagnosisText['fix'] {
	const { port, facts } = d;
	const modem = facts.holders.find((h) => h.name === MODEM_MANAGER);
	if (modem) {
		// With the adapter's ids the core offers a rule for this adapter alone.
		const rule = facts.vendor_id !== null && facts.product_id !== null && d.command !== null;
		return {
			key: rule
				? 'ports.diagnosis.in_use_modem_manager_rule'
				: 'ports.diagnosis.in_use_modem_manager_stop',
			values: { port, pid: String(modem.pid) }
		};
	}
	const holder = facts.holders[0];
	if (holder === undefined) return { key: 'ports.diagnosis.in_use_unknown', values: { port } };
	const values = { port, program: holder.name, pid: String(holder.pid) };
	return THIS_TOOL.has(holder.name)
		? { key: 'ports.diagnosis.in_use_self', values }
		: { key: 'ports.diagnosis.in_use_program', values };
}

/** The texts that tell `d`: what is wrong and what to do. */
export function diagnosisText(d: PortDiagnosis): DiagnosisText {
	const { port } = d;
	switch (d.problem) {
		case 'missing':
			return {
				title: { key: 'ports.diagnosis.missing', values: { port } },
				fix: { key: 'ports.diagnosis.missing_fix', values: { port } }
			};
		case 'no_permission':
			return {
				title: { key: 'ports.diagnosis.no_permission', values: { port } },
				fix: permissionFix(port, d.facts)
			};
		case 'in_use':
			return {
				title: { key: 'ports.diagnosis.in_use', values: { port } },
				fix: holderFix(d)
			};
		case 'not_a_tty':
			return {
				title: { key: 'ports.diagnosis.not_a_tty', values: { port } },
				fix: { key: 'ports.diagnosis.not_a_tty_fix', values: { port } }
			};
		default:
			return {
				title: { key: 'ports.diagnosis.none', values: { port } },
				fix: { key: 'ports.diagnosis.none_fix', values: { port } }
			};
	}
}

/**
 * For a port that would not open: asks the core what stands in the way. Null for every
 * other failure, and when the question itself fails (the error shown says enough then).
 */
export async function diagnoseFailure(error: unknown): Promise<PortDiagnosis | null> {
	if (!isWireError(error) || error.code !== 'could_not_open') return null;
	const port = error.values?.port;
	if (port === undefined) return null;
	try {
		return await diagnosePort(port);
	} catch {
		return null;
	}
}
