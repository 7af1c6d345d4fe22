// Phone security: the Android host's device authentication (fingerprint, face
// or the screen lock), which may open a lock card instead of the secret. It is
// reached only through the shell's command bridge where the platform is
// "android"; everywhere else it is simply not available.
import { nativePlatform, shellBridge } from './native-shell.js';

const STATUS_COMMAND = 'device_auth_status';
const AUTHENTICATE_COMMAND = 'device_auth_authenticate';
export const PHONE_PROMPT = Object.freeze({
  reason: 'Buka Pilvo',
  title: 'Buka Pilvo',
  subtitle: 'Verifikasi dengan keamanan ponsel',
  allowDeviceCredential: true,
  confirmationRequired: false,
});

// The host's success: true, or an answer object saying `verified: true`.
const isVerified = (answer) => answer === true || (answer !== null && typeof answer === 'object' && answer.verified === true);

// Both locks ask; the host is asked once per window.
const availabilities = new WeakMap();

export function createPhoneSecurity(win = globalThis.window) {
  return {
    // True only where the host says it can check the user.
    available() {
      if (!availabilities.has(win)) {
        availabilities.set(win, nativePlatform(win).then(async (platform) => {
          if (platform !== 'android') return false;
          const status = await shellBridge(win).invoke(STATUS_COMMAND);
          return status?.isAvailable === true;
        }).catch(() => false));
      }
      return availabilities.get(win);
    },
    // True only when the host answers that the user was verified; a refusal, a cancel, an
    // error and any other answer are false, so nothing but an explicit success opens a lock.
    async authenticate() {
      if (!(await this.available())) return false;
      try {
        return isVerified(await shellBridge(win).invoke(AUTHENTICATE_COMMAND, PHONE_PROMPT));
      } catch {
        return false;
      }
    },
  };
}
