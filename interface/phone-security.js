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

export function createPhoneSecurity(win = globalThis.window) {
  let availability = null;
  return {
    // Asked once per page: true only where the host says it can check the user.
    available() {
      availability ??= nativePlatform(win).then(async (platform) => {
        if (platform !== 'android') return false;
        const status = await shellBridge(win).invoke(STATUS_COMMAND);
        return status?.isAvailable === true;
      }).catch(() => false);
      return availability;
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
