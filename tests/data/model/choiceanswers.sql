-- A student's answer database with two choice questions, guids stored in
-- upper case.
insert into Zizezizidi_AssessmentItem(Zizezizidi_AssessmentItem_guid,Zizezizidi_AssessmentItem_interactionType,
  Zizezizidi_AssessmentItem_answer) values ('Q1',1,'old'),('Q2',2,'keep');
