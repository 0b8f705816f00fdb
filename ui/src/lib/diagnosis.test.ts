import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setBridge } from './bridge';
import { DIAGNOSIS_WAIT_MS, connectPort } from './connect';
import { diagnoseFailure, diagnosisText } from './diagnosis';
import { createI18n, type Translate } from './messages/i18n';
import { clearConnectionNotices, connection, portDiagnosis, resetModuleState } from './state';
import { FakeShell } from './testing/fake-shell';
import type { PortDiagnosis, PortFacts, PortProblem } from './types';

function translator(code: 'en' | 'de'): Translate {
	const i18n = createI18n();
	i18n.start({ storage: { getItem: () => code, setItem: () => {} } });
	return get(i18n.t);
}

const PORT = '/dev/ttyUSB0';

const FACTS: PortFacts = {
	exists: true,
	tty: true,
	closed_folder: null,
	group: 'dialout',
	mode: '0660',
	user: 'anna',
	in_group: false,
	listed_in_group: false,
	holders: [],
	vendor_id: null,
	product_id: null
};

function diagnosis(
	problem: PortProblem,
	facts: Partial<PortFacts> = {},
	command: string | null = null
): PortDiagnosis {
	return { port: PORT, problem, fix: 'the core’s English', command, facts: { ...FACTS, ...facts } };
}

/** Title and fix as the user reads them. */
function shown(t: Translate, d: PortDiagnosis): [string, string] {
	const { title, fix } = diagnosisText(d);
	return [t(title.key, title.values), t(fix.key, fix.values)];
}

describe('a diagnosis is told from its problem and facts', () => {
	const MM_RULE = `echo '…' | sudo tee -a /etc/udev/rules.d/99-orlan-config.rules`;
	it.each<[string, PortDiagnosis, string, string]>([
		[
			'missing',
			diagnosis('missing', { exists: false, group: null, mode: null }),
			`${PORT} is not there`,
			'The adapter is not plugged in, or it was unplugged. Plug it in, then choose its port again.'
		],
		[
			'no permission: the group is read from the node (uucp on Arch)',
			diagnosis('no_permission', { group: 'uucp' }, 'sudo usermod -aG uucp "$USER"'),
			`No permission to open ${PORT}`,
			`Only members of the group uucp may open ${PORT}. Add yourself to it with the command below, then log out and back in.`
		],
		[
			'no permission: listed in the group, but this login is older',
			diagnosis('no_permission', { listed_in_group: true }),
			`No permission to open ${PORT}`,
			`anna is already in the group dialout, which may open ${PORT}, but this login started before that. Log out and back in, then connect again.`
		],
		[
			'no permission: a folder on the way may not be entered',
			diagnosis('no_permission', {
				exists: false,
				group: null,
				mode: null,
				closed_folder: '/home/ben'
			}),
			`No permission to open ${PORT}`,
			`${PORT} lies in the folder /home/ben, which anna may not enter. Ask the administrator of this computer for access to it, or choose the adapter’s port under /dev.`
		],
		[
			'no permission: the group may not write',
			diagnosis('no_permission', { mode: '0640' }),
			`No permission to open ${PORT}`,
			`anna may not open ${PORT}, and no group gives access to it. Ask the administrator of this computer for access.`
		],
		[
			'no permission: no group known',
			diagnosis('no_permission', { group: null, mode: '0000' }),
			`No permission to open ${PORT}`,
			`anna may not open ${PORT}, and no group gives access to it. Ask the administrator of this computer for access.`
		],
		[
			'in use by a program that can be seen',
			diagnosis('in_use', { holders: [{ pid: 4242, name: 'minicom' }] }),
			`${PORT} is in use`,
			`minicom (process 4242) has ${PORT} open. Close it there, then connect again.`
		],
		[
			'in use by a program that cannot be seen',
			diagnosis('in_use'),
			`${PORT} is in use`,
			`Another program has ${PORT} open. Close it there, then connect again.`
		],
		[
			'in use by a second copy of this tool',
			diagnosis('in_use', { holders: [{ pid: 77, name: 'orlan-config' }] }),
			`${PORT} is in use`,
			`Another copy of Orlan Config (orlan-config, process 77) has ${PORT} open. Close it there, then connect again.`
		],
		[
			'ModemManager among the holders, with the adapter ids: the rule',
			diagnosis(
				'in_use',
				{
					holders: [
						{ pid: 12, name: 'cat' },
						{ pid: 612, name: 'ModemManager' }
					],
					vendor_id: '0403',
					product_id: '6001'
				},
				MM_RULE
			),
			`${PORT} is in use`,
			`ModemManager (process 612) probes ${PORT} as if it were a modem. The command below adds a udev rule to /etc/udev/rules.d/99-orlan-config.rules that tells it to leave this adapter alone; then plug the adapter in again.`
		],
		[
			'ModemManager without the adapter ids: stop it',
			diagnosis(
				'in_use',
				{ holders: [{ pid: 612, name: 'ModemManager' }] },
				'sudo systemctl stop ModemManager'
			),
			`${PORT} is in use`,
			`ModemManager (process 612) probes ${PORT} as if it were a modem. Stop it with the command below while you work with the module.`
		],
		[
			'not a terminal',
			diagnosis('not_a_tty'),
			`${PORT} is not a serial port`,
			'Choose the port of the adapter the module is connected to.'
		],
		[
			'nothing found any more',
			diagnosis('none'),
			`Nothing stands in the way of opening ${PORT} now`,
			'It was busy for a moment only. Connect again.'
		]
	])('%s', async (_, d, title, fix) => {
		expect(shown(translator('en'), d)).toEqual([title, fix]);
	});

	it('in German, with the same facts', async () => {
		const t = translator('de');
		expect(shown(t, diagnosis('no_permission', { group: 'uucp' }))).toEqual([
			`Keine Berechtigung, ${PORT} zu öffnen`,
			`Nur Mitglieder der Gruppe uucp dürfen ${PORT} öffnen. Fügen Sie sich mit dem Befehl unten hinzu und melden Sie sich dann ab und wieder an.`
		]);
		expect(shown(t, diagnosis('in_use', { holders: [{ pid: 4242, name: 'minicom' }] }))).toEqual([
			`${PORT} wird verwendet`,
			`minicom (Prozess 4242) hat ${PORT} geöffnet. Schließen Sie es dort und verbinden Sie dann erneut.`
		]);
	});
});

describe('a port that would not open is diagnosed', () => {
	let shell: FakeShell;

	beforeEach(() => {
		shell = new FakeShell();
		setBridge(shell);
	});

	afterEach(() => {
		clearConnectionNotices();
		resetModuleState();
		setBridge(undefined);
	});

	const couldNotOpen = {
		code: 'could_not_open',
		message: `could not open ${PORT}: Permission denied (os error 13)`,
		values: { port: PORT, detail: 'Permission denied (os error 13)' }
	};

	it('after a failed connect, the diagnosis of the port shows with the error', async () => {
		const found = diagnosis('no_permission', {}, 'sudo usermod -aG dialout "$USER"');
		shell.reply = (cmd) =>
			cmd === 'connect' ? Promise.reject(couldNotOpen) : Promise.resolve(found);
		await connectPort(PORT);
		// Shown together with the error, not after it.
		expect(get(portDiagnosis)).toEqual(found);
		expect(shell.calls.at(-1)).toEqual({ cmd: 'diagnose_port', args: { port: PORT } });
		expect(get(connection).status).toBe('error');

		// The next attempt takes it away.
		shell.reply = () => Promise.resolve(null);
		await connectPort(PORT);
		expect(get(portDiagnosis)).toBeNull();
	});

	it('a slow diagnosis comes after the error, unless the user moved on', async () => {
		let answer: (d: PortDiagnosis) => void = () => {};
		shell.reply = (cmd) =>
			cmd === 'connect'
				? Promise.reject(couldNotOpen)
				: new Promise((resolve) => (answer = resolve));
		vi.useFakeTimers();
		const failing = connectPort(PORT);
		await vi.advanceTimersByTimeAsync(DIAGNOSIS_WAIT_MS);
		await failing;
		vi.useRealTimers();
		expect(get(connection).status).toBe('error');
		expect(get(portDiagnosis)).toBeNull();
		shell.reply = (cmd) => (cmd === 'connect' ? Promise.resolve(null) : new Promise(() => {}));
		await connectPort('/dev/ttyUSB1');
		answer(diagnosis('in_use'));
		await new Promise((r) => setTimeout(r, 0));
		expect(get(portDiagnosis)).toBeNull();
	});

	it.each([
		['another error code', { code: 'already_connected', message: 'x', values: { port: PORT } }],
		['a record without its port', { code: 'could_not_open', message: 'x' }],
		['a plain string', 'invalid args']
	])('%s is not diagnosed', async (_, error) => {
		expect(await diagnoseFailure(error)).toBeNull();
		expect(shell.calls).toEqual([]);
	});

	it('a diagnosis that fails itself gives nothing', async () => {
		shell.reply = () => Promise.reject('unknown command: diagnose_port');
		expect(await diagnoseFailure(couldNotOpen)).toBeNull();
	});
});
