// Settings of this build that the web client reads. The maker's web services do not exist for
// this build: with `apiBaseUrl` empty nothing is sent anywhere, and with `supportEmail` empty
// the start errors leave out the line that asks the user to write.
export interface BuildSettings {
  pageTitle: string;
  supportEmail: string;
  devHost: string;
  // Where the language picker's feedback line sends translation remarks; empty: the line
  // shows without an address.
  translationFeedbackEmail: string;
  // The Quick Start video of the start dialog's announcements; empty: the announcement shows
  // without its link.
  tutorialVideoUrl?: string;
  // The maker's web service used when the page data names none (the page's feedback goes to
  // its /api/feedback); empty: nothing is sent and the feedback dialog says so.
  defaultApiOrigin?: string;
  // The maker's web site (its page about this application is <siteUrl>/app/tesk); empty: the
  // info tab shows no link to it.
  siteUrl?: string;
  // The application's version, put in by the web build from package.json; empty in code run
  // without the build (Node tests).
  appVersion?: string;
}

declare const __TESK_APP_VERSION__: string | undefined;

export const buildSettings: Readonly<BuildSettings> = Object.freeze({
  pageTitle: 'Morvale Tesk',
  supportEmail: '',
  // A host name (besides localhost and 127.0.0.1) on which the plain page counts as a
  // developer's page; none in this build.
  devHost: '',
  translationFeedbackEmail: '',
  tutorialVideoUrl: '',
  defaultApiOrigin: '',
  siteUrl: '',
  appVersion: typeof __TESK_APP_VERSION__ === 'string' ? __TESK_APP_VERSION__ : '',
});
