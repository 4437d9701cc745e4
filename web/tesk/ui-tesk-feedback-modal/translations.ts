// The feedback form's English texts (the other languages: locales/<code>.json).
export const translations: Record<string, Record<string, string>> = {
  en: {
    'tesk_feedback.title': 'Send Feedback',
    'tesk_feedback.thanks': 'Thank you for your feedback!',
    'tesk_feedback.close': 'Close',
    'tesk_feedback.subject': 'Subject',
    'tesk_feedback.subject_placeholder': 'What is this about?',
    'tesk_feedback.message': 'Message',
    'tesk_feedback.message_placeholder': 'Tell us what you think...',
    'tesk_feedback.email': 'Email',
    'tesk_feedback.email_placeholder': 'you@example.com',
    'tesk_feedback.error': 'Failed to send feedback. Please try again.',
    'tesk_feedback.cancel': 'Cancel',
    'tesk_feedback.sending': 'Sending...',
    'tesk_feedback.submit': 'Submit',
    'tesk_feedback.unavailable': 'Feedback cannot be sent from this copy of Morvale Tesk.',
  },
};
