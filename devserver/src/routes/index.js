'use strict';

// The API's route modules. Each exports register(router, services); add a feature by
// adding its module here.
module.exports = [
  require('./health'),
  require('./auth'),
  require('./sign_in'),
  require('./avatars'),
  require('./profile'),
  require('./profile_about'),
  require('./avatar_generation'),
  require('./phone_verification'),
  require('./realtime_dev'),
  require('./conversations'),
  require('./messages'),
  require('./users'),
  require('./contacts'),
  require('./history_sync'),
  require('./groups'),
  require('./groups_dev'),
  require('./shared_content'),
  require('./attachments'),
  require('./media'),
  require('./voice_transcripts'),
  require('./ui_catalog'),
  require('./upload_sink'),
  require('./chat_archive_settings'),
  require('./reaction_preferences'),
  require('./demo_control'),
  require('./calls'),
  // location sharing
  require('./locations'),
  require('./maps'),
  // message deletion
  require('./message_deletion_dev'),
  // conversation reports
  require('./support_reports'),
  // push device records
  require('./notification_devices'),
];
