-- The tables of proxy.db and of an answer database that the settings and
-- the exam-room student read, in the room database's column layout.
create table Examination_examrtactics (
  examstate text default '',
  paperinfo text default '',
  examneedsknowtics text default ''
);
create table Examination_Student (
  Examination_Student_guid text default '',
  Examination_Student_dbstate integer default 0,
  Examination_Student_code text default ''
);
create table Zizezizidi_AssessmentItem (
  Zizezizidi_AssessmentItem_guid text default '',
  Zizezizidi_AssessmentItem_sortID integer default 0,
  Zizezizidi_AssessmentItem_interactionType integer default 0,
  Zizezizidi_AssessmentItem_answer text default ''
);
create table Zizezizidi_RUDMaterial (
  Zizezizidi_RUDMaterial_guid text default '',
  Zizezizidi_RUDMaterial_fileName text default '',
  Zizezizidi_RUDMaterial_content blob,
  Zizezizidi_RUDMaterial_size integer default 0,
  FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid text default ''
);
