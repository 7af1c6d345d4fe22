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
    // True when the user was verified; a refusal, a cancel or an error is false.
    async authenticate() {
      if (!(await this.available())) return false;
      try {
        return (await shellBridge(win).invoke(AUTHENTICATE_COMMAND, PHONE_PROMPT)) !== false;
      } catch {
        return false;
      }
    },
  };
}
